#ifndef YMODEMBLOCK_H
#define YMODEMBLOCK_H

#include <QByteArray>
#include <QtGlobal>

// Control bytes of the YMODEM exchange.
enum YmodemCode : quint8
{
    YMODEM_SOH = 0x01, // 128-byte block follows
    YMODEM_STX = 0x02, // 1024-byte block follows
    YMODEM_EOT = 0x04,
    YMODEM_ACK = 0x06,
    YMODEM_NAK = 0x15,
    YMODEM_CAN = 0x18,
    YMODEM_C = 0x43, // receiver asks for CRC mode
    YMODEM_A1 = 0x41, // 'A' and 'a' abort like CAN
    YMODEM_A2 = 0x61,
};

enum
{
    YMODEM_SHORT_DATA = 128,
    YMODEM_LONG_DATA = 1024,
    YMODEM_OVERHEAD = 5, // header byte, number, complement, two CRC bytes
    YMODEM_SHORT_PACKET = YMODEM_SHORT_DATA + YMODEM_OVERHEAD, // 133
    YMODEM_LONG_PACKET = YMODEM_LONG_DATA + YMODEM_OVERHEAD, // 1029
};

// CRC-16/XMODEM: polynomial 0x1021, start 0, no reflection, no final XOR.
quint16 Crc16Xmodem(const quint8* pData, int nLen);
quint16 Crc16Xmodem(const QByteArray& baData);

// Bytes that block 0 needs for this name and size: name, NUL, decimal size, NUL.
int YmodemHeaderLength(const QByteArray& baName, qint64 nSize);

// Writes name, NUL, decimal size, NUL into pData (128 bytes, the rest zeroed).
// Returns false, leaving pData untouched, when they do not fit.
bool EncodeYmodemHeader(const QByteArray& baName, qint64 nSize, quint8* pData);

// Reads the name and size out of block 0's data. An empty name is the end of
// a batch (nSize is then 0). Returns false for a size that is not a number.
bool ParseYmodemHeader(const QByteArray& baData, QByteArray& baName, qint64& nSize);

// A whole block: SOH for up to 128 data bytes, else STX; data padded with 0x00
// (anything past 1024 bytes is left out).
QByteArray BuildYmodemBlock(quint8 nNumber, const QByteArray& baData);

// True when baPacket is one whole block with a matching complement and CRC.
bool CheckYmodemBlock(const QByteArray& baPacket);

#endif // YMODEMBLOCK_H
