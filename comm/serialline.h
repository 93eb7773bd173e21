#ifndef SERIALLINE_H
#define SERIALLINE_H

#include <QString>

class QSerialPort;
class QSettings;

// Parity of the serial line.
enum
{
    PARITY_NONE = 0,
    PARITY_EVEN = 1,
    PARITY_ODD = 2,
};

// Which drive on a shared RS-485 line the serial link talks to, and the line's
// framing (always 8 data bits). The defaults are a lone drive at station 1, 8N1.
struct STU_SERIAL_LINE
{
    int nStation = 1; // 1 to 247
    int nParity = PARITY_NONE;
    int nStopBits = 1; // 1 or 2

    bool operator==(const STU_SERIAL_LINE& o) const
    {
        return nStation == o.nStation && nParity == o.nParity && nStopBits == o.nStopBits;
    }
    bool operator!=(const STU_SERIAL_LINE& o) const { return !(*this == o); }
};

constexpr int kMinStation = 1;
constexpr int kMaxStation = 247;

// "none", "even", "odd" (any case) to PARITY_*; -1 for anything else.
int ParityFromText(const QString& strText);
// PARITY_* to "none", "even", "odd".
QString ParityText(int nParity);
// The usual short form of the framing: "8N1", "8E1", "8O2".
QString FramingText(const STU_SERIAL_LINE& stuLine);
// What the status bar and the window title show of a serial connection:
// "站号 3 · 115200 8E1".
QString SerialLineText(const STU_SERIAL_LINE& stuLine, int nBaud);

// The remembered station and framing (ServoInfo/DevAddr, DevParity, DevStopBits):
// absent or unusable keys give the defaults, each on its own.
STU_SERIAL_LINE ReadSerialLine(const QSettings& settings);
void WriteSerialLine(QSettings& settings, const STU_SERIAL_LINE& stuLine);

// Sets an open port to 8 data bits and the framing of stuLine (no flow control).
// With no parity the odd-parity flag is cleared too, so the port's settings
// say plainly what the line carries after an earlier odd-parity open.
void ApplySerialFraming(QSerialPort& port, const STU_SERIAL_LINE& stuLine);

#endif // SERIALLINE_H
