#ifndef SERVOCONV_H
#define SERVOCONV_H

#include <QByteArray>
#include <QString>

// Hexadecimal text to bytes: trimmed, left-padded with "0" to at least four
// digits, split into pairs from the left; a pair that is not hexadecimal gives 0.
QByteArray HexTextToBytes(const QString& strHex);

// Four reply bytes (low 16-bit word first, each word high byte first) to one
// 32-bit value. Fewer than four bytes give 0.
qint32 BytesToInt32(const QByteArray& baData);

// The bytes of HexTextToBytes read back as one big-endian number (as masks and
// capture values are compared and written).
quint32 HexTextToNumber(const QString& strHex);

// Removes every "H" and "h" (trailing hexadecimal marks of description files).
QString StripHexMark(QString strText);

#endif // SERVOCONV_H
