/*
 * Converts the serial line's station and framing between the struct, settings keys, display text
 * and an open QSerialPort. ReadSerialLine and WriteSerialLine share the three keys and store
 * parity as the text ParityText makes and ParityFromText reads back; ApplySerialFraming puts the
 * same struct onto a port.
 */
#include "serialline.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QSettings>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

namespace {
const QString kAddrKey = QStringLiteral("ServoInfo/DevAddr");
const QString kParityKey = QStringLiteral("ServoInfo/DevParity");
const QString kStopKey = QStringLiteral("ServoInfo/DevStopBits");
}

int ParityFromText(const QString& strText)
{
    // Trimmed and lower-cased, so " Even " gives PARITY_EVEN; the -1 lets ReadSerialLine keep its
    // default.
    const QString str = strText.trimmed().toLower();
    if (str == QLatin1String("none"))
        return PARITY_NONE;
    if (str == QLatin1String("even"))
        return PARITY_EVEN;
    if (str == QLatin1String("odd"))
        return PARITY_ODD;
    return -1;
}

QString ParityText(int nParity)
{
    switch (nParity) {
    case PARITY_EVEN:
        return QStringLiteral("even");
    case PARITY_ODD:
        return QStringLiteral("odd");
    default:
        // Any number other than even or odd is written as "none".
        return QStringLiteral("none");
    }
}

QString FramingText(const STU_SERIAL_LINE& stuLine)
{
    const char cParity = stuLine.nParity == PARITY_EVEN ? 'E'
        : stuLine.nParity == PARITY_ODD                 ? 'O'
                                                        : 'N';
    // Even parity and 1 stop bit give "8E1"; a parity that is neither even nor odd shows as N, and
    // the stop bits are printed as stored.
    return QStringLiteral("8%1%2").arg(QLatin1Char(cParity)).arg(stuLine.nStopBits);
}

QString SerialLineText(const STU_SERIAL_LINE& stuLine, int nBaud)
{
    return QCoreApplication::translate("SerialLine", "站号 %1 · %2 %3")
        .arg(stuLine.nStation)
        .arg(nBaud)
        .arg(FramingText(stuLine));
}

STU_SERIAL_LINE ReadSerialLine(const QSettings& settings)
{
    STU_SERIAL_LINE stu;
    bool bOk = false;
    const int nStation = settings.value(kAddrKey).toInt(&bOk);
    // Each key is checked alone: DevAddr=300 keeps station 1 while a valid DevParity is still
    // taken.
    if (bOk && nStation >= kMinStation && nStation <= kMaxStation)
        stu.nStation = nStation;
    const int nParity = ParityFromText(settings.value(kParityKey).toString());
    if (nParity >= 0)
        stu.nParity = nParity;
    const int nStop = settings.value(kStopKey).toInt(&bOk);
    if (bOk && (nStop == 1 || nStop == 2))
        stu.nStopBits = nStop;
    return stu;
}

void WriteSerialLine(QSettings& settings, const STU_SERIAL_LINE& stuLine)
{
    settings.setValue(kAddrKey, stuLine.nStation);
    // Parity goes out as text so ReadSerialLine reads it back through ParityFromText.
    settings.setValue(kParityKey, ParityText(stuLine.nParity));
    settings.setValue(kStopKey, stuLine.nStopBits);
}

void ApplySerialFraming(QSerialPort& port, const STU_SERIAL_LINE& stuLine)
{
    // Only what differs is set: on a pseudo-terminal, setting the parity the
    // port already has fails (the terminal does not keep the parity enable).
    const QSerialPort::Parity eParity = stuLine.nParity == PARITY_EVEN ? QSerialPort::EvenParity
        : stuLine.nParity == PARITY_ODD                                ? QSerialPort::OddParity
                                                                       : QSerialPort::NoParity;
    // Any stop-bit count other than 2 becomes one stop bit, as any parity other than even or odd
    // becomes none above.
    const QSerialPort::StopBits eStop
        = stuLine.nStopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    if (port.dataBits() != QSerialPort::Data8)
        port.setDataBits(QSerialPort::Data8);
    if (port.flowControl() != QSerialPort::NoFlowControl)
        port.setFlowControl(QSerialPort::NoFlowControl);
    if (port.parity() != eParity)
        port.setParity(eParity);
    if (port.stopBits() != eStop)
        port.setStopBits(eStop);
#ifdef Q_OS_UNIX
    // QSerialPort drops only the parity enable for "no parity" and leaves the
    // odd flag of an earlier setting behind.
    termios tio {};
    // Runs only for no parity on an open port whose terminal settings can be read and still carry
    // PARODD; TCSANOW applies the change at once.
    if (stuLine.nParity == PARITY_NONE && port.isOpen() && tcgetattr(int(port.handle()), &tio) == 0
        && (tio.c_cflag & PARODD)) {
        tio.c_cflag &= ~tcflag_t(PARODD);
        tcsetattr(int(port.handle()), TCSANOW, &tio);
    }
#endif
}
