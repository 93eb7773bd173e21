#ifndef PARAMSFILE_H
#define PARAMSFILE_H

#include "paramsdef.h"

#include <QDomElement>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ParamsGroupModel;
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

// The ten fields of a group's row as a parameter file holds them: limits
// shown (scaled) as the table shows them, the value as the row shows it (a
// choice's text, "0x" hexadecimal text), address, coefficient, unit and the
// default raw from the description.
QStringList ParamFileFields(const ParamsGroupModel& model, int nRow);

// Writes one line per row of the group, or per ticked row when bTickedOnly.
void WriteGroupRows(QTextStream& stream, const ParamsGroupModel& model, bool bTickedOnly);

// A whole parameter file in memory, in the file's encoding: the header, then
// what fnRows writes (one FormatParamLine and '\n' per row).
QByteArray ParamFileContent(const std::function<void(QTextStream&)>& fnRows);

// Reads a parameter file: every line after the first, without line ends
// (LF or CR LF). False when the file cannot be opened (strError, when given,
// then holds the system's reason). pProgress, when given, follows the bytes
// read in thousandths of the file's size.
bool ReadParamFileLines(const QString& strPath, QStringList& listLines, QString* pError = nullptr,
    std::atomic<int>* pProgress = nullptr);

// A register address of a line or a description: one to four hexadecimal
// digits, "H"/"h" marks removed.
bool ParseRegisterAddr(const QString& strAddr, quint32& nAddr);

// The raw value a line writes. pOptions is the choice list when the line's
// parameter is an option parameter: a choice's text gives its value and a
// plain integer is taken as it stands. Otherwise the value is converted with
// the line's type, coefficient and unit.
bool LineRawValue(
    const QStringList& listFields, const QList<STU_PARAM_OPTION>* pOptions, qint32& nRaw);

// The current model as a download checks a file against it: its parameters
// with the choices of option parameters, and the registers that its debug
// functions guard with the access code.
struct STU_PARAM_MODEL
{
    QList<STU_SERVO_PARAMS> listParams;
    QList<QList<STU_PARAM_OPTION>> listOptions; // per parameter; empty for plain ones
    QHash<QString, int> mapById; // id as a file writes it -> first parameter with that id
    QSet<quint32> setProtected;
};

STU_PARAM_MODEL BuildParamModel(
    const QList<STU_PARAM_GROUP>& listGroups, const QSet<quint32>& setProtected);

// Registers of the debug functions (ADJUST section) that ask for the access code.
QSet<quint32> ReadProtectedRegisters(const QDomElement& adjust);

// Why a chosen line may not be written.
enum class DownloadFault
{
    None,
    Columns, // not ten fields
    Address, // not a register address
    Protected, // a register guarded by the access code
    NotInModel, // no parameter of the model has the line's id
    AddressDiffers,
    TypeDiffers,
    CoefDiffers,
    Value, // does not convert with the model's type and coefficient
    Range, // outside the model's minimum and maximum
    Choice, // not one of the option parameter's choices
};

// One chosen line, checked and ready to write: address and type are the model's.
struct STU_DOWNLOAD_LINE
{
    QString strAddr;
    RegTypeText strType;
    qint32 nRaw = 0;
    QStringList listFields;
};

// Checks one line (split into fields) against the model. pWhy receives a short
// reason for the user when the line fails.
DownloadFault CheckDownloadLine(const QStringList& listFields, const STU_PARAM_MODEL& stuModel,
    STU_DOWNLOAD_LINE& stuOut, QString* pWhy = nullptr);

// At most this many failing lines or parameters are named in one message.
constexpr int kMaxListedFaults = 20;

// The outcome of checking a whole file.
struct STU_DOWNLOAD_CHECK
{
    QList<STU_DOWNLOAD_LINE> listLines; // every line, when none fails
    int nFaults = 0;
    QStringList listFirstFaults; // "第 n 行：reason" of the first failing lines
};

// Checks every chosen line; the file line number of a line is its index + 2 (the
// header is line 1). pProgress, when given, follows the lines checked in
// thousandths, so that another thread can show it.
void CheckDownloadLines(const QStringList& listLines, const STU_PARAM_MODEL& stuModel,
    STU_DOWNLOAD_CHECK& stuOut, std::atomic<int>* pProgress = nullptr);

// The refusal of a download whose check failed: a headline, the first failing
// lines with their reasons and, when there are more, "等 N 行".
QString DownloadRefusalText(const STU_DOWNLOAD_CHECK& stuCheck);

// strHeadline, then one line per entry of listFirst (the caller keeps it to
// kMaxListedFaults), then "等 N 行" when nTotal is larger than that list.
QString CappedListText(const QString& strHeadline, const QStringList& listFirst, int nTotal);

// A raw value as the drive gave it (decimal text, "0x" hexadecimal text) as a number.
bool ReadRawText(const QString& strRaw, qint64& nValue);

// True when a raw value as the drive gave it (decimal text, "0x" hexadecimal
// text) holds the register pattern nPattern in nRegisters registers.
bool SameRegisterValue(int nRegisters, const QString& strRawRead, qint32 nPattern);

// Read-back check of one model parameter against one chosen line: same
// register and the raw value read back (strRawRead, as the drive answered it)
// equals what the line writes.
bool ReadBackMatches(const STU_SERVO_PARAMS& stuParam, const QList<STU_PARAM_OPTION>& listOptions,
    const QString& strRawRead, const QStringList& listFields);

// Download check of a group: how many of its rows read back (in the model's
// current pass) as one of the lines (split into fields) writes them.
int CountReadBack(const ParamsGroupModel& model, const QList<QStringList>& listSplitLines);

#endif // PARAMSFILE_H
