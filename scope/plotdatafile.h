#ifndef PLOTDATAFILE_H
#define PLOTDATAFILE_H

// Plot data files: comma-separated text, one section per channel:
//     PlotCH,<channel 0..3>,<name>
//     v,v,...,v            100 values per line, two decimals each
//     v,v,...,v,           a last, shorter line keeps its trailing comma
// A value's sample index is its position within its section.

#include "scopebuffer.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>

class QTextStream;

constexpr int kPlotValuesPerLine = 100;

// Writes one section. A "," inside the name would make the header unreadable,
// so it is written as ";".
void WritePlotSection(
    QTextStream& stream, int nChannel, const QString& strName, const QVector<double>& values);

// The same from a channel buffer, its gaps (NaN) left out. fnLine is called
// after every data line with the values written so far; when it returns false
// the writing stops there and false is returned.
bool WritePlotSection(QTextStream& stream, int nChannel, const QString& strName,
    const ScopeChannelBuffer& buffer, const std::function<bool(qint64)>& fnLine);

// A parsed file: per channel (ascending) its name and its data lines as text.
struct STU_PLOT_FILE
{
    QMap<int, QStringList> mapLines;
    QMap<int, QString> mapNames;
};

// Where and why a file did not parse.
struct STU_PLOT_FILE_ERROR
{
    int nLine = 0; // line of the file, from 1
    QString strText; // the offending line, shortened
    bool bDataRow = false; // a data row that is not numbers (else a header)
};

// Reads a whole file from the stream's current position. Returns 0, or -1 when
// the first line is not a section header, a header does not split into exactly
// three parts, its channel is outside 0..3, or a data row holds something that
// is not a finite number (out is then left empty; pError tells where).
int ParsePlotDataFile(
    QTextStream& stream, STU_PLOT_FILE& out, STU_PLOT_FILE_ERROR* pError = nullptr);

// A whole file read straight into channel buffers (no text kept), for files
// of millions of values.
struct STU_PLOT_FILE_DATA
{
    std::array<ScopeChannelBuffer, 4> aData;
    QStringList listNames { QString(), QString(), QString(), QString() };
    std::array<bool, 4> abHas {};
};

// Reads and checks a whole file as ParsePlotDataFile does. fnGoOn is asked
// every few lines; when it returns false the read stops and 1 is returned.
// Returns 0, or -1 for a file ParsePlotDataFile refuses (out then empty).
int ReadPlotDataFile(QTextStream& stream, STU_PLOT_FILE_DATA& out, STU_PLOT_FILE_ERROR* pError,
    const std::function<bool()>& fnGoOn);

// True when every part of a data line (empty parts skipped) is a finite number.
bool IsPlotLineValid(const QString& strLine);

// Appends the values of one data line (empty parts skipped; text that is not a
// finite number gives 0).
void ParsePlotLine(const QString& strLine, QVector<double>& values);

#endif // PLOTDATAFILE_H
