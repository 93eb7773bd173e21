/*
 * Holds the register-type table and reads register bytes through it: RegTypeInfoOf indexes the
 * table by enumerator, ParseRegType searches its names, and RegRawValue, RegPatternValue and
 * RegHexText take width, sign and range from the row.
 */
#include "registertype.h"

#include <limits>

namespace {

constexpr qint64 kInt32Min = std::numeric_limits<qint32>::min();
constexpr qint64 kInt32Max = std::numeric_limits<qint32>::max();
constexpr qint64 kUInt32Max = std::numeric_limits<quint32>::max();

// In the order of the enumeration. Adding a type is adding its enumerator and
// its row here.
const RegTypeInfo kTypes[] = {
    { RegType::U16, "U16", 1, false, false, 0, 0xFFFF },
    { RegType::I16, "I16", 1, true, false, -0x8000, 0x7FFF },
    { RegType::U32, "U32", 2, false, false, 0, kUInt32Max },
    { RegType::I32, "I32", 2, true, false, kInt32Min, kInt32Max },
    { RegType::H16, "H16", 1, false, true, 0, 0xFFFF },
    { RegType::Unknown, "", 1, false, false, 0, 0xFFFF },
    { RegType::Unknown32, "", 2, false, false, 0, kInt32Max },
};
constexpr int kTypeCount = int(sizeof(kTypes) / sizeof(kTypes[0]));

// The plain reading: one big-endian number that must fit a signed 32-bit value.
qint64 PlainValue(const QByteArray& baBytes)
{
    quint64 nValue = 0;
    for (const char c : baBytes) {
        // Five bytes 01 00 00 00 00 pass 2^31 - 1 at the last byte and give 0; 00 01 00 02 gives
        // 65538; no bytes give 0.
        nValue = (nValue << 8) | quint8(c);
        if (nValue > quint64(kInt32Max))
            return 0;
    }
    return qint64(nValue);
}

} // namespace

const RegTypeInfo& RegTypeInfoOf(RegType eType)
{
    const int nIndex = int(eType);
    if (nIndex < 0 || nIndex >= kTypeCount)
        return kTypes[int(RegType::Unknown)];
    return kTypes[nIndex];
}

RegType ParseRegType(const QString& strText)
{
    for (const RegTypeInfo& info : kTypes) {
        if (info.IsKnown() && strText == QLatin1String(info.pszName))
            return info.eType;
    }
    // A text naming no known row, such as "F32", falls through to here and becomes Unknown32.
    return strText.contains(QLatin1String("32")) ? RegType::Unknown32 : RegType::Unknown;
}

qint64 RegRawValue(RegType eType, const QByteArray& baBytes)
{
    const RegTypeInfo& info = RegTypeInfoOf(eType);
    if (!info.IsKnown() || baBytes.size() != info.Bytes())
        return PlainValue(baBytes);
    quint64 nBits = 0;
    // The last register becomes the high word: I32 bytes FF FE FF FF give 0xFFFFFFFE, which the
    // sign test below turns into -2.
    for (int nReg = info.nRegisters - 1; nReg >= 0; --nReg) {
        const quint64 nWord
            = (quint64(quint8(baBytes.at(2 * nReg))) << 8) | quint8(baBytes.at(2 * nReg + 1));
        nBits = (nBits << 16) | nWord;
    }
    const int nWidth = 16 * info.nRegisters;
    if (info.bSigned && nWidth < 64 && ((nBits >> (nWidth - 1)) & 1))
        return qint64(nBits) - (qint64(1) << nWidth);
    return qint64(nBits);
}

qint64 RegPatternValue(RegType eType, qint32 nPattern)
{
    // Only U32's maximum exceeds 2^31 - 1: pattern -1 gives 4294967295 for U32 and stays -1 for
    // I32.
    if (nPattern < 0 && RegTypeInfoOf(eType).nMax > kInt32Max)
        return qint64(quint32(nPattern));
    return nPattern;
}

QString RegHexText(RegType eType, const QByteArray& baBytes)
{
    const RegTypeInfo& info = RegTypeInfoOf(eType);
    // A count other than the row's width skips RegRawValue and shows every byte as given.
    if (baBytes.size() != info.Bytes())
        return QStringLiteral("0x") + QString::fromLatin1(baBytes.toHex());
    return QStringLiteral("0x%1").arg(
        quint64(RegRawValue(eType, baBytes)), 4 * info.nRegisters, 16, QLatin1Char('0'));
}
