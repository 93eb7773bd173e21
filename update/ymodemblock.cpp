/*
 * Provides helpers for whole YMODEM blocks and for block 0 headers, built on QByteArray. One CRC
 * routine serves both BuildYmodemBlock() and CheckYmodemBlock(). YmodemHeaderLength() decides for
 * EncodeYmodemHeader() and for callers whether a name and size fit in 128 bytes.
 */
#include "ymodemblock.h"

#include <cstring>

quint16 Crc16Xmodem(const quint8* pData, int nLen)
{
    quint16 nCrc = 0;
    for (int i = 0; i < nLen; ++i) {
        // Works bit by bit, highest bit first: each byte enters the top of the register, and each
        // of the eight shifts XORs in 0x1021 when a 1 leaves the top.
        nCrc ^= quint16(pData[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            nCrc = (nCrc & 0x8000) ? quint16((nCrc << 1) ^ 0x1021) : quint16(nCrc << 1);
    }
    return nCrc;
}

quint16 Crc16Xmodem(const QByteArray& baData)
{
    return Crc16Xmodem(reinterpret_cast<const quint8*>(baData.constData()), baData.size());
}

int YmodemHeaderLength(const QByteArray& baName, qint64 nSize)
{
    // For example, name "fw.bin" (6 bytes) with size 1234 needs 6 + 1 + 4 + 1 = 12 bytes.
    return baName.size() + 1 + QByteArray::number(nSize).size() + 1;
}

bool EncodeYmodemHeader(const QByteArray& baName, qint64 nSize, quint8* pData)
{
    const QByteArray baSize = QByteArray::number(nSize);
    if (nSize < 0 || YmodemHeaderLength(baName, nSize) > YMODEM_SHORT_DATA)
        return false;
    // The zeroing supplies both NULs, the one after the name and the one after the size, and pads
    // the rest of the 128 bytes.
    std::memset(pData, 0, YMODEM_SHORT_DATA);
    std::memcpy(pData, baName.constData(), size_t(baName.size()));
    std::memcpy(pData + baName.size() + 1, baSize.constData(), size_t(baSize.size()));
    return true;
}

bool ParseYmodemHeader(const QByteArray& baData, QByteArray& baName, qint64& nSize)
{
    const int nNameEnd = baData.indexOf('\0');
    // Without any NUL, the whole data is taken as the name; an empty name returns true at once
    // with size 0.
    baName = baData.left(nNameEnd < 0 ? baData.size() : nNameEnd);
    nSize = 0;
    if (baName.isEmpty())
        return true;
    // The size may be followed by a space and further fields from other senders.
    QByteArray baRest = baData.mid(nNameEnd + 1);
    baRest.truncate(baRest.indexOf('\0') < 0 ? baRest.size() : baRest.indexOf('\0'));
    // For example, a rest of "1234 extra" is cut to "1234". An empty or non-numeric rest fails
    // toLongLong() and returns false.
    const int nSpace = baRest.indexOf(' ');
    if (nSpace >= 0)
        baRest.truncate(nSpace);
    bool bOk = false;
    nSize = baRest.toLongLong(&bOk);
    return bOk && nSize >= 0;
}

QByteArray BuildYmodemBlock(quint8 nNumber, const QByteArray& baData)
{
    // The choice uses the size before the cut. 200 bytes give STX with 824 padding zeros, and 2000
    // bytes give STX with their first 1024 bytes and no padding.
    const bool bShort = baData.size() <= YMODEM_SHORT_DATA;
    QByteArray baPadded = baData.left(YMODEM_LONG_DATA);
    baPadded.append(
        QByteArray((bShort ? YMODEM_SHORT_DATA : YMODEM_LONG_DATA) - baPadded.size(), '\0'));
    QByteArray baBlock;
    baBlock.append(char(bShort ? YMODEM_SOH : YMODEM_STX));
    baBlock.append(char(nNumber));
    baBlock.append(char(0xFF - nNumber));
    baBlock.append(baPadded);
    const quint16 nCrc = Crc16Xmodem(baPadded);
    baBlock.append(char(nCrc >> 8));
    baBlock.append(char(nCrc & 0xFF));
    return baBlock;
}

bool CheckYmodemBlock(const QByteArray& baPacket)
{
    int nData = 0;
    if (baPacket.size() == YMODEM_SHORT_PACKET && quint8(baPacket[0]) == YMODEM_SOH)
        nData = YMODEM_SHORT_DATA;
    else if (baPacket.size() == YMODEM_LONG_PACKET && quint8(baPacket[0]) == YMODEM_STX)
        nData = YMODEM_LONG_DATA;
    else
        return false;
    // The number byte must equal 0xFF minus the complement byte, for example 0x01 with 0xFE; the
    // number itself is not checked against any expected block.
    if (quint8(baPacket[1]) != quint8(0xFF - quint8(baPacket[2])))
        return false;
    const quint16 nCrc = Crc16Xmodem(baPacket.mid(3, nData));
    return quint8(baPacket[3 + nData]) == (nCrc >> 8)
        && quint8(baPacket[4 + nData]) == (nCrc & 0xFF);
}
