/*
 * Converts between raw register values and the scaled text the user sees, and reads a drive
 * description's PARAMS section into groups of parameter rows. An integer coefficient multiplies
 * and divides exactly, and a decimal coefficient scales through double with as many decimals as
 * the coefficient text has. Hexadecimal types skip scaling. The decoders turn a read answer or a
 * write echo into raw text, and the text helpers pick the English form through ServoText.
 * ReadParamsSection calls ReadParamElement once per child node, so each group's parameter list and
 * options list stay index-aligned.
 */
#include "paramsdef.h"

#include "servoconv.h"
#include "servolanguage.h"
#include "servorecords.h"

#include <cmath>
#include <limits>

namespace {

// Decimals fixed by a decimal coefficient text: characters after its last ".".
int CoefDecimals(const QString& strCoef)
{
    // Only called with a coefficient that holds a ".": "0.01" has size 4 and its "." at index 1,
    // giving 4 - 1 - 1 = 2 decimals.
    return strCoef.size() - strCoef.lastIndexOf(QLatin1Char('.')) - 1;
}

// Halves away from zero, as the drive's own tools round.
double RoundAway(double dValue)
{
    // 2.5 gives 3 and -2.5 gives -3, where plain truncation would give 2 and -2.
    return dValue > 0 ? std::floor(dValue + 0.5) : std::ceil(dValue - 0.5);
}

QString ShownWithoutUnit(QString strShown, const QString& strUnit)
{
    // Removes every case-sensitive occurrence of the unit, so "12.5rpm" with unit "rpm" leaves
    // "12.5" for the number parser.
    if (!strUnit.isEmpty())
        strShown.remove(strUnit, Qt::CaseSensitive);
    return strShown;
}

} // namespace

QString RawToDisplay(const QString& strRaw, RegType eType, const QString& strCoef)
{
    // A hexadecimal raw text is shown unchanged, with no coefficient applied.
    if (RegTypeInfoOf(eType).bHex)
        return strRaw;
    const qint64 nRaw = strRaw.toLongLong();
    // Integer coefficient: raw "150" with coefficient "10" gives "1500", and a raw text that is
    // not a number reads as 0.
    if (!strCoef.contains(QLatin1Char('.'))) {
        qint64 nProduct = 0;
        // A product beyond 64 bits shows as "0" instead of a wrapped value.
        if (__builtin_mul_overflow(nRaw, qint64(strCoef.toInt()), &nProduct))
            return QStringLiteral("0");
        return QString::number(nProduct);
    }
    // Raw "1234" with coefficient "0.01" gives 12.34, printed with the coefficient's 2 decimals as
    // "12.34".
    return QString::number(double(nRaw) * strCoef.toDouble(), 'f', CoefDecimals(strCoef));
}

qint32 DisplayToRaw(
    const QString& strShown, RegType eType, const QString& strCoef, const QString& strUnit)
{
    if (RegTypeInfoOf(eType).bHex) {
        QString strHex = strShown;
        // Every "0x" is removed, not just a leading one. The 32-bit unsigned parse is then
        // reinterpreted, so "0xFFFFFFFF" returns -1, and text that fails to parse returns 0.
        strHex.remove(QStringLiteral("0x"), Qt::CaseSensitive);
        return qint32(strHex.toUInt(nullptr, 16));
    }
    const QString strText = ShownWithoutUnit(strShown, strUnit);
    if (!strCoef.contains(QLatin1Char('.'))) {
        const qint64 nCoef = strCoef.toInt();
        if (nCoef == 0)
            return 0;
        // Integer division truncates toward zero: "1505" with coefficient "10" gives 150.
        return qint32(qint64(strText.toInt()) / nCoef);
    }
    const double dCoef = strCoef.toDouble();
    if (dCoef == 0.0)
        return 0;
    // "1.25" with coefficient "0.5" gives 2.5, rounded away from zero to 3.
    const double dRaw = RoundAway(strText.toDouble() / dCoef);
    if (!std::isfinite(dRaw))
        return 0;
    // Out-of-range results are clamped to the qint32 limits instead of being converted unchecked.
    return qint32(qBound(double(std::numeric_limits<qint32>::min()), dRaw,
        double(std::numeric_limits<qint32>::max())));
}

bool DisplayToRawChecked(const QString& strShown, RegType eType, const QString& strCoef,
    const QString& strUnit, qint32& nRaw)
{
    const RegTypeInfo& info = RegTypeInfoOf(eType);
    // A type with no known range is refused before the text is looked at.
    if (!info.IsKnown())
        return false;
    qint64 nValue = 0;
    bool bOk = false;
    if (info.bHex) {
        QString strHex = strShown.trimmed();
        strHex.remove(QStringLiteral("0x"), Qt::CaseSensitive);
        nValue = qint64(strHex.toUInt(&bOk, 16));
    } else if (IsCoefZero(eType, strCoef)) {
        return false;
    } else if (!strCoef.contains(QLatin1Char('.'))) {
        const qint64 nShown = ShownWithoutUnit(strShown, strUnit).toLongLong(&bOk);
        const qint64 nCoef = strCoef.toInt();
        // The smallest 64-bit value divided by -1 overflows (the division traps);
        // it is far outside every type's range anyway.
        if (nShown == std::numeric_limits<qint64>::min() && nCoef == -1)
            bOk = false;
        // Same truncating division as DisplayToRaw, but a text that fails to parse is refused
        // instead of reading as 0.
        nValue = bOk ? nShown / nCoef : 0;
    } else {
        const double dShown = ShownWithoutUnit(strShown, strUnit).toDouble(&bOk);
        const double dRaw = RoundAway(dShown / strCoef.toDouble());
        // The 1e12 bound keeps the conversion to qint64 defined; the type's own range is checked
        // below.
        if (bOk && std::isfinite(dRaw) && std::fabs(dRaw) < 1e12)
            nValue = qint64(dRaw);
        else
            bOk = false;
    }
    // The range check is done in 64 bits before narrowing, so a value just past a 32-bit limit is
    // refused instead of wrapping.
    if (!bOk || nValue < info.nMin || nValue > info.nMax)
        return false;
    // Through quint32, so a U32 value of 3000000000 is returned as its bit pattern, negative as
    // qint32.
    nRaw = qint32(quint32(nValue));
    return true;
}

QString DecodeReadValue(RegType eType, const QByteArray& baData)
{
    if (RegTypeInfoOf(eType).bHex)
        return RegHexText(eType, baData);
    return QString::number(RegRawValue(eType, baData));
}

QString DecodeWriteEcho(RegType eType, quint16 nWord)
{
    const RegTypeInfo& info = RegTypeInfoOf(eType);
    // Only single-register types carry a value in the echo.
    if (!info.IsKnown() || info.nRegisters != 1)
        return QString();
    QByteArray baWord;
    // The word is rebuilt as two bytes, high byte first, the form a read answer carries, so the
    // same decoders as DecodeReadValue apply. For example, 0x1234 becomes 0x12 then 0x34.
    baWord.append(char(nWord >> 8)).append(char(nWord & 0xFF));
    if (info.bHex)
        return RegHexText(eType, baWord);
    return QString::number(RegRawValue(eType, baWord));
}

int ParamWriteFunc(RegType eType)
{
    // Any register count other than 1 selects FUNC_WRITE_TWO.
    return RegTypeInfoOf(eType).nRegisters == 1 ? FUNC_WRITE_ONE : FUNC_WRITE_TWO;
}

bool IsKnownParamType(RegType eType)
{
    return RegTypeInfoOf(eType).IsKnown();
}

bool IsCoefZero(RegType eType, const QString& strCoef)
{
    // Hexadecimal values are never scaled, so their coefficient never counts as zero.
    if (RegTypeInfoOf(eType).bHex)
        return false;
    if (!strCoef.contains(QLatin1Char('.')))
        return strCoef.toInt() == 0;
    return strCoef.toDouble() == 0.0;
}

QString ParamNameText(const STU_SERVO_PARAMS& stuParam)
{
    return ServoText(stuParam.strName, stuParam.strNameEn);
}

QString ParamUnitText(const STU_SERVO_PARAMS& stuParam)
{
    return ServoText(stuParam.strUnit, stuParam.strUnitEn);
}

QString OptionText(const STU_PARAM_OPTION& stuOption)
{
    return ServoText(stuOption.strName, stuOption.strNameEn);
}

QString GroupTitle(const STU_PARAM_GROUP& stuGroup)
{
    return ServoText(stuGroup.strName, stuGroup.strNameEn);
}

STU_SERVO_PARAMS ReadParamElement(const QDomNode& node, QList<STU_PARAM_OPTION>& listOptions)
{
    // A node that is no element (a comment) reads as a row of empty fields.
    const QDomElement el = node.toElement();
    STU_SERVO_PARAMS stuParam;
    stuParam.strId = el.attribute(QStringLiteral("id"));
    stuParam.strName = el.attribute(QStringLiteral("name"));
    // The address is kept without its hexadecimal mark.
    stuParam.strAddr = StripHexMark(el.attribute(QStringLiteral("addr")));
    stuParam.strType = el.attribute(QStringLiteral("type"));
    stuParam.strMin = el.attribute(QStringLiteral("min"));
    stuParam.strMax = el.attribute(QStringLiteral("max"));
    stuParam.strCoef = el.attribute(QStringLiteral("coef"));
    stuParam.strUnit = el.attribute(QStringLiteral("unit"));
    stuParam.strDef = el.attribute(QStringLiteral("def"));
    stuParam.strNameEn = el.attribute(EnglishAttr(QStringLiteral("name")));
    stuParam.strUnitEn = el.attribute(EnglishAttr(QStringLiteral("unit")));
    // Any child node counts, not only OPTION elements, so an option row can end up with an empty
    // choice list.
    stuParam.bOption = node.hasChildNodes();
    // Cleared first so that nothing from the caller's earlier contents is returned.
    listOptions.clear();
    if (stuParam.bOption) {
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement option = child.toElement();
            if (option.isNull() || option.tagName() != QLatin1String("OPTION"))
                continue;
            STU_PARAM_OPTION stuOption;
            stuOption.strName = option.attribute(QStringLiteral("name"));
            // A val that is not a decimal number reads as 0.
            stuOption.nVal = option.attribute(QStringLiteral("val")).toInt(nullptr, 10);
            stuOption.strNameEn = option.attribute(EnglishAttr(QStringLiteral("name")));
            listOptions.append(stuOption);
        }
    }
    return stuParam;
}

QList<STU_PARAM_GROUP> ReadParamsSection(const QDomElement& params)
{
    QList<STU_PARAM_GROUP> listGroups;
    for (QDomNode node = params.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement group = node.toElement();
        // Only PARAMGROUP elements become groups; other nodes are skipped.
        if (group.isNull() || group.tagName() != QLatin1String("PARAMGROUP"))
            continue;
        STU_PARAM_GROUP stuGroup;
        stuGroup.strName = group.attribute(QStringLiteral("name"));
        stuGroup.strNameEn = group.attribute(EnglishAttr(QStringLiteral("name")));
        // Every child node becomes a row, including non-elements, and each row appends exactly one
        // options entry, so both lists keep the same length and order.
        for (QDomNode child = group.firstChild(); !child.isNull(); child = child.nextSibling()) {
            QList<STU_PARAM_OPTION> listOptions;
            stuGroup.listParams.append(ReadParamElement(child, listOptions));
            stuGroup.listOptions.append(listOptions);
        }
        listGroups.append(stuGroup);
    }
    return listGroups;
}
