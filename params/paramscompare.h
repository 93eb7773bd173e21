#ifndef PARAMSCOMPARE_H
#define PARAMSCOMPARE_H

#include "paramsfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The drive's values against a parameter file or against the model's defaults,
// decided on raw register values: a file line is matched to the model's
// parameter of its id and compared only when it describes that parameter as the
// model does (address, type and coefficient); a value the drive did not give is
// unknown, never equal or different.

enum class CompareState
{
    Equal,
    Different,
    Unknown, // the drive's value was not read
};

// Why a file line is not compared.
enum class CompareApart
{
    Columns, // not ten fields
    Address, // not a register address
    NotInModel, // no parameter of the model has the line's id
    AddressDiffers,
    TypeDiffers,
    CoefDiffers,
    Value, // does not convert with the model's type and coefficient (a default: does not read)
    Duplicate, // an earlier line names the same parameter
};

// One parameter compared.
struct STU_COMPARE_ROW
{
    int nParam = -1; // index into STU_PARAM_MODEL::listParams
    int nLine = 0; // file line number (the header is line 1); 0 against the defaults
    CompareState eState = CompareState::Unknown;
    QString strDriveRaw; // as the drive gave it; empty when not read
    qint32 nRefRaw = 0; // register pattern of the file's value or of the default
    // Both values in shown units: scaled, a choice's text, hexadecimal text.
    QString strDriveShown; // empty when not read
    QString strRefShown;
    // The parameter file line that writes the reference value: the file's own
    // line, or against the defaults a line made from the model.
    QString strLine;
};

// A file line (or a default) that is not compared.
struct STU_COMPARE_LINE_APART
{
    int nLine = 0;
    QString strId;
    QString strName;
    CompareApart eWhy = CompareApart::Columns;
    QString strWhy; // in words, for the user
};

// At most this many lines not compared are kept with their reasons (a file of
// junk has millions); nApart counts them all.
constexpr int kMaxApartKept = 1000;

struct STU_COMPARE_RESULT
{
    QList<STU_COMPARE_ROW> listRows; // in file order, against the defaults in model order
    QList<STU_COMPARE_LINE_APART> listApart; // the first kMaxApartKept
    int nApart = 0;
    int nEqual = 0;
    int nDifferent = 0;
    int nUnknown = 0;
    int nNotInFile = 0; // model parameters that no compared line names
};

// listDriveRaw holds one raw value per model parameter, in model order, as the
// drive gave it in the last read (ParamsGroupModel::RawValue: decimal text,
// "0x" hexadecimal text, empty when not read). listLines are the file's lines
// after its header.
STU_COMPARE_RESULT CompareWithLines(
    const STU_PARAM_MODEL& stuModel, const QStringList& listDriveRaw, const QStringList& listLines);
STU_COMPARE_RESULT CompareWithDefaults(
    const STU_PARAM_MODEL& stuModel, const QStringList& listDriveRaw);

// "相同", "不同", "未知".
QString CompareStateText(CompareState eState);

// Shows the values of the rows (strDriveShown, strRefShown) in the interface's
// language again: an option's choice has a text of each language.
void RetextCompareResult(STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel);

// The comparison as a spreadsheet opens it: UTF-8 with a byte order mark (so
// that Chinese text reads right), fields quoted where they need it, every
// compared row in its order, then the lines not compared with their reasons.
// strRefTitle names the reference column ("文件值" or "默认值").
QByteArray CompareCsv(const STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel,
    const QString& strRefTitle);

// The same as an HTML document for printing; strHeading says what was compared.
QString CompareHtml(const STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel,
    const QString& strRefTitle, const QString& strHeading);

#endif // PARAMSCOMPARE_H
