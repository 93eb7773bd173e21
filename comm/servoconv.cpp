/*
 * Converts hexadecimal text into bytes and numbers, and reorders reply bytes into 32-bit values.
 */
#include "servoconv.h"

#include <QStringList>

QByteArray HexTextToBytes(const QString& strHex)
{
    QString strText = strHex.trimmed();
    // Padding gives short text at least two bytes: "5" becomes "0005", giving 0x00 and 0x05.
    while (strText.size() < 4)
        strText.prepend(QLatin1Char('0'));
    QByteArray baOut;
    for (int i = 0; i < strText.size(); i += 2) {
        const QString strGroup = strText.mid(i, 2).trimmed();
        if (strGroup.isEmpty())
            continue;
        bool bOk = false;
        const uint nByte = strGroup.toUInt(&bOk, 16);
        baOut.append(char(bOk ? (nByte & 0xFF) : 0));
    }
    return baOut;
}

qint32 BytesToInt32(const QByteArray& baData)
{
    if (baData.size() < 4)
        return 0;
    const auto b = [&](int i) { return quint32(quint8(baData.at(i))); };
    // For example, bytes 12 34 56 78 give 0x56781234, with the second word as the high half.
    const quint32 nValue = (b(2) << 24) | (b(3) << 16) | (b(0) << 8) | b(1);
    return qint32(nValue);
}

quint32 HexTextToNumber(const QString& strHex)
{
    const QByteArray baBytes = HexTextToBytes(strHex);
    quint64 nValue = 0;
    // The sum is kept in 64 bits. With more than four bytes, only the last four remain after the
    // cast.
    for (char c : baBytes)
        nValue = (nValue << 8) | quint8(c);
    return quint32(nValue);
}

QString StripHexMark(QString strText)
{
    strText.remove(QLatin1Char('H'));
    strText.remove(QLatin1Char('h'));
    return strText;
}
