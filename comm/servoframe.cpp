/*
 * Builds drive requests for either link and sizes Modbus RTU replies. The serial link gets a
 * Modbus RTU frame with a CRC-16 trailer, and CAN gets an 8-byte data field; BuildServoRequest
 * picks one by link type. Register addresses come from hexadecimal text through HexTextToBytes,
 * whose first two bytes form the address. ExpectedModbusReplyLength tells from a reply's first
 * bytes how long the whole reply must be, and CheckCrc16 then checks it.
 */
#include "servoframe.h"

#include "servoconv.h"
#include "servorecords.h"

quint16 Crc16Modbus(const char* pData, int nLen)
{
    quint16 nCrc = 0xFFFF;
    for (int i = 0; i < nLen; ++i) {
        nCrc ^= quint8(pData[i]);
        for (int bit = 0; bit < 8; ++bit) {
            // In the reflected form, the low bit decides whether 0xA001 is XORed in after each
            // shift.
            if (nCrc & 1)
                nCrc = quint16((nCrc >> 1) ^ 0xA001);
            else
                nCrc = quint16(nCrc >> 1);
        }
    }
    return nCrc;
}

quint16 Crc16Modbus(const QByteArray& baData)
{
    return Crc16Modbus(baData.constData(), baData.size());
}

void AppendCrc16(QByteArray& baFrame)
{
    const quint16 nCrc = Crc16Modbus(baFrame);
    // Modbus RTU carries its CRC low byte first.
    baFrame.append(char(nCrc & 0xFF));
    baFrame.append(char(nCrc >> 8));
}

bool CheckCrc16(const QByteArray& baFrame)
{
    // A frame needs at least one byte besides the two CRC bytes.
    if (baFrame.size() < 3)
        return false;
    const quint16 nCrc = Crc16Modbus(baFrame.constData(), baFrame.size() - 2);
    return quint8(baFrame.at(baFrame.size() - 2)) == (nCrc & 0xFF)
        && quint8(baFrame.at(baFrame.size() - 1)) == (nCrc >> 8);
}

static void AddressBytes(const QString& strAddr, char& cHigh, char& cLow)
{
    const QByteArray baAddr = HexTextToBytes(strAddr);
    // Text longer than four digits keeps only its first two bytes, and a missing byte becomes 0.
    cHigh = baAddr.size() > 0 ? baAddr.at(0) : 0;
    cLow = baAddr.size() > 1 ? baAddr.at(1) : 0;
}

QByteArray BuildModbusFrame(int nFunc, const QString& strAddr, int nValue, int nStation)
{
    char cHigh, cLow;
    AddressBytes(strAddr, cHigh, cLow);
    const quint32 v = quint32(nValue);
    QByteArray baFrame;
    baFrame.append(char(nStation & 0xFF));
    // Function 16 writes two registers: count 2, byte count 4, then the low word and the high
    // word. For example, 0x12345678 goes out as 56 78 12 34.
    if (nFunc == 16) {
        baFrame.append(char(0x10));
        baFrame.append(cHigh);
        baFrame.append(cLow);
        baFrame.append(char(0x00));
        baFrame.append(char(0x02));
        baFrame.append(char(0x04));
        baFrame.append(char((v >> 8) & 0xFF));
        baFrame.append(char(v & 0xFF));
        baFrame.append(char((v >> 24) & 0xFF));
        baFrame.append(char((v >> 16) & 0xFF));
    } else {
        // Other functions carry the value's low 16 bits, high byte first.
        baFrame.append(char(nFunc & 0xFF));
        baFrame.append(cHigh);
        baFrame.append(cLow);
        baFrame.append(char((v >> 8) & 0xFF));
        baFrame.append(char(v & 0xFF));
    }
    AppendCrc16(baFrame);
    return baFrame;
}

QByteArray BuildCanData(int nFunc, const QString& strAddr, int nValue)
{
    char cHigh, cLow;
    AddressBytes(strAddr, cHigh, cLow);
    const quint32 v = quint32(nValue);
    QByteArray baData;
    // Whatever the function, the first byte is 0x01 and the last two are zero.
    baData.append(char(0x01));
    baData.append(char(nFunc & 0xFF));
    baData.append(cHigh);
    baData.append(cLow);
    baData.append(char((v >> 8) & 0xFF));
    baData.append(char(v & 0xFF));
    baData.append(char(0x00));
    baData.append(char(0x00));
    return baData;
}

QByteArray BuildServoRequest(
    int nCommMode, int nFunc, const QString& strAddr, int nValue, int nStation)
{
    return nCommMode == COMM_CANBUS ? BuildCanData(nFunc, strAddr, nValue)
                                    : BuildModbusFrame(nFunc, strAddr, nValue, nStation);
}

int ExpectedModbusReplyLength(const QByteArray& baSoFar, int nReqFunc, int nStation)
{
    // A first byte that is not the station asked for gives -1 at once.
    if (nReqFunc <= 0 || baSoFar.isEmpty() || quint8(baSoFar.at(0)) != nStation)
        return -1;
    if (baSoFar.size() < 2)
        return 0;
    const int nFunc = quint8(baSoFar.at(1));
    // An exception reply is station, function with 0x80 set, code and CRC: 5 bytes.
    if (nFunc == ((nReqFunc & 0x7F) | 0x80))
        return 5; // exception reply
    if (nFunc != nReqFunc)
        return -1;
    switch (nFunc) {
    case 3:
        if (baSoFar.size() < 3)
            return 0;
        // A read reply is station, function, byte count, data and CRC; for example, byte count 4
        // gives 9.
        return 5 + quint8(baSoFar.at(2));
    case 6:
    case 16:
        // Write replies echo station, function, address and value or count, plus the CRC: 8 bytes.
        return 8;
    default:
        return -1;
    }
}

int ExpectedModbusReplyLength(const QByteArray& baSoFar, const QByteArray& baRequest)
{
    // A broadcast (station 0) is never answered.
    if (baRequest.size() < 2 || quint8(baRequest.at(0)) == 0)
        return -1;
    const int nReqFunc = quint8(baRequest.at(1));
    const int nLen = ExpectedModbusReplyLength(baSoFar, nReqFunc, quint8(baRequest.at(0)));
    // A read reply's byte count must be twice the request's register count. For example, reading 2
    // registers needs 4, and anything else gives -1. Because nLen > 0 here, at least three bytes
    // are in.
    if (nLen > 0 && nReqFunc == 3 && quint8(baSoFar.at(1)) == 3 && baRequest.size() >= 6) {
        const int nCount = (quint8(baRequest.at(4)) << 8) | quint8(baRequest.at(5));
        if (quint8(baSoFar.at(2)) != 2 * nCount)
            return -1;
    }
    return nLen;
}
