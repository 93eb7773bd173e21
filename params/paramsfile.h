#ifndef PARAMSFILE_H
#define PARAMSFILE_H

#include "paramsdef.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

// Parameter files: comma-separated text, a header line of ten columns, then
// one line per parameter. No quoting, so a comma inside a field is written as
// the full-width "，" and the file stays readable.
enum
{
    PFILE_ID = 0,
    PFILE_NAME = 1,
    PFILE_ADDR = 2,
    PFILE_TYPE = 3,
    PFILE_MIN = 4,
    PFILE_MAX = 5,
    PFILE_COEF = 6,
    PFILE_UNIT = 7,
    PFILE_VALUE = 8,
    PFILE_DEF = 9,
    PFILE_COLUMNS = 10,
};

// The ten column headers, in column order.
QStringList ParamFileHeader();

// One field as it is written: every "," becomes "，".
QString EscapeParamField(const QString& strField);

// Fields joined with ",", each escaped.
QString FormatParamLine(const QStringList& listFields);

// A line split at every "," (empty fields kept).
QStringList SplitParamLine(const QString& strLine);

// Gives the stream the file's encoding (the system's local 8-bit one).
void SetParamFileCodec(QTextStream& stream);

// Writes the header line.
void WriteParamFileHeader(QTextStream& stream);

// Reads a parameter file: every line after the first, without line ends
// (LF or CR LF). False when the file cannot be opened.
bool ReadParamFileLines(const QString& strPath, QStringList& listLines);

// A register address of a line or a description: one to four hexadecimal
// digits, "H"/"h" marks removed.
bool ParseRegisterAddr(const QString& strAddr, quint32& nAddr);

// Choices of the current model's option parameters, by register address.
// An option parameter without choices is present with an empty list.
using ParamOptionMap = QHash<quint32, QList<STU_PARAM_OPTION>>;

// The raw value a line writes. pOptions is the choice list when the line's
// address belongs to an option parameter: a choice's text gives its value and
// a plain integer is taken as it stands. Otherwise the value is converted with
// the line's type, coefficient and unit.
bool LineRawValue(
    const QStringList& listFields, const QList<STU_PARAM_OPTION>* pOptions, qint32& nRaw);

// One chosen line, checked and ready to write.
struct STU_DOWNLOAD_LINE
{
    QString strAddr;
    QString strType;
    qint32 nRaw = 0;
    QStringList listFields;
};

// Checks every chosen line (ten fields, hexadecimal address, known type,
// a value that converts). Returns the file line numbers (the header is line 1)
// of the lines that fail; listOut holds the lines when none does.
QList<int> CheckDownloadLines(const QStringList& listLines, const ParamOptionMap& mapOptions,
    QList<STU_DOWNLOAD_LINE>& listOut);

// Read-back check of one model parameter against one chosen line: same
// register and the raw value read back (strRawRead, as the drive answered it)
// equals what the line writes.
bool ReadBackMatches(const STU_SERVO_PARAMS& stuParam, const QList<STU_PARAM_OPTION>& listOptions,
    const QString& strRawRead, const QStringList& listFields);

#endif // PARAMSFILE_H
