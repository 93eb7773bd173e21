#ifndef PLOTDATAFILE_H
#define PLOTDATAFILE_H

// Plot data files: comma-separated text, one section per channel:
//     PlotCH,<channel 0..3>,<name>
//     v,v,...,v            100 values per line, two decimals each
//     v,v,...,v,           a last, shorter line keeps its trailing comma
// A value's sample index is its position within its section.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class QTextStream;

constexpr int kPlotValuesPerLine = 100;

// Writes one section. A "," inside the name would make the header unreadable,
// so it is written as ";".
void WritePlotSection(
    QTextStream& stream, int nChannel, const QString& strName, const QVector<double>& values);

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

// True when every part of a data line (empty parts skipped) is a finite number.
bool IsPlotLineValid(const QString& strLine);

// Appends the values of one data line (empty parts skipped; text that is not a
// finite number gives 0).
void ParsePlotLine(const QString& strLine, QVector<double>& values);

#endif // PLOTDATAFILE_H
