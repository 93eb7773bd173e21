#ifndef SERVOFRAME_H
#define SERVOFRAME_H

#include <QByteArray>
#include <QString>

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001, no final XOR.
quint16 Crc16Modbus(const QByteArray& baData);
quint16 Crc16Modbus(const char* pData, int nLen);

// Appends the CRC of baFrame to it, low byte first.
void AppendCrc16(QByteArray& baFrame);

// True when the last two bytes of baFrame are the CRC of the bytes before them.
bool CheckCrc16(const QByteArray& baFrame);

// Modbus RTU request for station nStation (0 broadcasts): 13 bytes for function
// 16 (32-bit value, low word first, each word high byte first), 8 bytes for
// every other function.
QByteArray BuildModbusFrame(int nFunc, const QString& strAddr, int nValue, int nStation = 1);

// The 8-byte CAN data field of a request (same layout for every function;
// only the low 16 bits of the value travel).
QByteArray BuildCanData(int nFunc, const QString& strAddr, int nValue);

// The request frame for a link type (COMM_MODBUS: BuildModbusFrame to nStation,
// COMM_CANBUS: BuildCanData, whose identifiers are fixed).
QByteArray BuildServoRequest(
    int nCommMode, int nFunc, const QString& strAddr, int nValue, int nStation = 1);

// Expected length of a complete Modbus RTU reply from station nStation to a
// request of function nReqFunc, judged from the bytes received so far. Returns
// 0 while the header is not yet in, -1 when the header does not tell (unknown
// function or a reply that does not match the request).
int ExpectedModbusReplyLength(const QByteArray& baSoFar, int nReqFunc, int nStation = 1);

// The same, judged against the request frame itself (its station and function):
// a read reply must also carry the byte count that the request's register count
// calls for.
int ExpectedModbusReplyLength(const QByteArray& baSoFar, const QByteArray& baRequest);

#endif // SERVOFRAME_H
