#ifndef PARAMSDEF_H
#define PARAMSDEF_H

#include "registertype.h"

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QMetaType>
#include <QString>

// One parameter of a drive model, as its description file lists it.
struct STU_SERVO_PARAMS
{
    QString strId;
    QString strName;
    QString strAddr;
    RegTypeText strType; // the type text, parsed once when the record is filled
    QString strMin;
    QString strMax;
    QString strCoef;
    QString strUnit;
    QString strDef;
    QString strValue; // current value as shown; empty until a page fills it
    qint8 bOption = false;
    // English forms from the description (name_en, unit_en); empty when it has
    // none. Parameter files keep the description's own texts above.
    QString strNameEn;
    QString strUnitEn;
};

// One choice of an option parameter.
struct STU_PARAM_OPTION
{
    QString strName;
    qint32 nVal = 0;
    QString strNameEn; // name_en, empty when the description has none
};

Q_DECLARE_METATYPE(STU_SERVO_PARAMS)

// One PARAMGROUP of the PARAMS section: title, parameters in row order and
// the choices of each option row (empty list for the other rows).
struct STU_PARAM_GROUP
{
    QString strName;
    QList<STU_SERVO_PARAMS> listParams;
    QList<QList<STU_PARAM_OPTION>> listOptions;
    QString strNameEn; // name_en, empty when the description has none
};

// The texts the user sees, in the interface's language: the English form where
// the description gives one, otherwise its own text.
QString ParamNameText(const STU_SERVO_PARAMS& stuParam);
QString ParamUnitText(const STU_SERVO_PARAMS& stuParam);
QString OptionText(const STU_PARAM_OPTION& stuOption);
QString GroupTitle(const STU_PARAM_GROUP& stuGroup);

// Raw register value (decimal text) to the text the user sees.
QString RawToDisplay(const QString& strRaw, RegType eType, const QString& strCoef);

// A shown value back to the raw register value. A coefficient that reads as 0
// gives 0 rather than dividing by it.
qint32 DisplayToRaw(
    const QString& strShown, RegType eType, const QString& strCoef, const QString& strUnit);

// Like DisplayToRaw, but refuses what does not convert cleanly: a value that
// is not a number, a coefficient that reads as 0, a type of no known range, or
// a result outside the type's range. The result is the 32-bit register pattern
// (U32 above 2^31 wraps).
bool DisplayToRawChecked(const QString& strShown, RegType eType, const QString& strCoef,
    const QString& strUnit, qint32& nRaw);

// The register bytes of a read answer (ServoReply::baData) to the raw value, as
// text: a hexadecimal type as its bytes in hexadecimal, any other as the number
// RegRawValue reads.
QString DecodeReadValue(RegType eType, const QByteArray& baData);

// The value a write-single-register echo carries (ServoReply::EchoValue) to the
// raw value, as text; empty for the types whose echo carries no value (the
// 32-bit and unknown ones).
QString DecodeWriteEcho(RegType eType, quint16 nWord);

// The function code that writes a value of the type: write single register for
// one register, write multiple registers for more.
int ParamWriteFunc(RegType eType);

// The types a parameter may carry: those with a range of their own.
bool IsKnownParamType(RegType eType);

// True when the coefficient reads as 0 (empty, "0", not a number); such a
// parameter's values cannot be converted back. Hexadecimal values are not scaled.
bool IsCoefZero(RegType eType, const QString& strCoef);

// Reads one child node of a PARAMGROUP. Any node counts; an element with
// child nodes is an option parameter and its OPTION children are its choices.
STU_SERVO_PARAMS ReadParamElement(const QDomNode& node, QList<STU_PARAM_OPTION>& listOptions);

// Reads the PARAMGROUP elements of a PARAMS section in document order.
QList<STU_PARAM_GROUP> ReadParamsSection(const QDomElement& params);

#endif // PARAMSDEF_H
