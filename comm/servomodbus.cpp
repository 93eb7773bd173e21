#include "servomodbus.h"

#include "servoframe.h"

#include <QMetaObject>
#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {
constexpr int kReadPeriodMs = 30;
constexpr int kWatchPeriodMs = 500;
constexpr int kMaxUnframed = 256;
}

ServoModbus::ServoModbus(QObject* parent) : QObject(parent) { }

ServoModbus::~ServoModbus()
{
    if (m_pPort)
        m_pPort->deleteLater();
    if (m_pReadTimer)
        m_pReadTimer->deleteLater();
    if (m_pWatchTimer)
        m_pWatchTimer->deleteLater();
    if (m_pQuietTimer)
        m_pQuietTimer->deleteLater();
}

int ServoModbus::QuietTimeMs(int nBaud)
{
    if (nBaud <= 0)
        return 20;
    const int nMs = int(std::ceil(3.5 * 10.0 * 1000.0 / nBaud));
    return qMax(20, nMs);
}

void ServoModbus::StartWork()
{
    if (!m_pReadTimer) {
        m_pReadTimer = new QTimer;
        connect(m_pReadTimer, &QTimer::timeout, this, &ServoModbus::OnTimerWork,
            Qt::QueuedConnection);
    }
    if (!m_pWatchTimer) {
        m_pWatchTimer = new QTimer;
        connect(m_pWatchTimer, &QTimer::timeout, this, &ServoModbus::onSerialPluckOut,
            Qt::QueuedConnection);
    }
    if (!m_pQuietTimer) {
        m_pQuietTimer = new QTimer;
        m_pQuietTimer->setSingleShot(true);
        connect(m_pQuietTimer, &QTimer::timeout, this, &ServoModbus::OnQuiet);
    }
    if (!m_pPort) {
        m_pPort = new QSerialPort;
        // Reading on arrival as well as on the poll keeps the turnaround short.
        connect(m_pPort, &QSerialPort::readyRead, this, &ServoModbus::OnTimerWork);
        connect(this, &ServoModbus::sigStartTimer, this, &ServoModbus::StartTimer,
            Qt::QueuedConnection);
        connect(this, &ServoModbus::sigStopTimer, this, &ServoModbus::StopTimer,
            Qt::QueuedConnection);
    }
}

void ServoModbus::StartTimer()
{
    if (m_pReadTimer)
        m_pReadTimer->start(kReadPeriodMs);
    if (m_pWatchTimer)
        m_pWatchTimer->start(kWatchPeriodMs);
}

void ServoModbus::ClosePortNow()
{
    if (m_pPort && m_pPort->isOpen()) {
        m_pPort->clear(QSerialPort::AllDirections);
        m_pPort->close();
    }
    m_bPortOpen = false;
    m_baPending.clear();
    if (m_pQuietTimer)
        m_pQuietTimer->stop();
}

void ServoModbus::StopTimer()
{
    ClosePortNow();
    if (m_pReadTimer)
        m_pReadTimer->stop();
}

bool ServoModbus::OpenPort(const QString& strPort, int nBaud)
{
    if (thread() == QThread::currentThread() || !thread()->isRunning())
        return DoOpen(strPort, nBaud);
    bool bOk = false;
    QMetaObject::invokeMethod(this, "DoOpen", Qt::BlockingQueuedConnection,
        Q_RETURN_ARG(bool, bOk), Q_ARG(QString, strPort), Q_ARG(int, nBaud));
    return bOk;
}

bool ServoModbus::DoOpen(const QString& strPort, int nBaud)
{
    StartWork();
    StopTimer();
    m_pPort->setPortName(strPort);
    if (!m_pPort->open(QIODevice::ReadWrite))
        return false;
    m_strPort = strPort;
    m_nBaud = nBaud;
    m_pPort->setBaudRate(nBaud, QSerialPort::AllDirections);
    m_pPort->setDataBits(QSerialPort::Data8);
    m_pPort->setFlowControl(QSerialPort::NoFlowControl);
    m_pPort->setParity(QSerialPort::NoParity);
    m_pPort->setStopBits(QSerialPort::OneStop);
    m_pQuietTimer->setInterval(QuietTimeMs(nBaud));
    m_baPending.clear();
    m_nExpectFunc = 0;
    m_bPortOpen = true;
    emit sigStartTimer();
    m_bOpened = true;
    return true;
}

void ServoModbus::RequestClose()
{
    m_bOpened = false;
    m_bPortOpen = false;
    emit sigStopTimer();
}

bool ServoModbus::IsPortOpen() const
{
    return m_bPortOpen;
}

void ServoModbus::SetAutoReconnect(bool bOn)
{
    m_bAutoReconnect = bOn;
}

void ServoModbus::SetStreamMode(bool bOn)
{
    m_bStreamMode = bOn;
}

void ServoModbus::ModbusSend(QByteArray baCmd)
{
    if (!m_pPort || !m_pPort->isOpen() || !m_pPort->isWritable()
        || m_pPort->error() != QSerialPort::NoError)
        return;
    // A new request: whatever is left of an earlier answer is no reply to it.
    m_baPending.clear();
    m_pQuietTimer->stop();
    m_nExpectFunc = baCmd.size() > 1 ? quint8(baCmd.at(1)) : 0;
    const qint64 nWritten = m_pPort->write(baCmd);
    if (nWritten == baCmd.size())
        emit sigError(true);
}

void ServoModbus::OnTimerWork()
{
    if (!m_pPort || !m_pPort->isOpen())
        return;
    const QByteArray baData = m_pPort->readAll();
    if (baData.isEmpty())
        return;
    if (m_bStreamMode) {
        // The oscilloscope reassembles its own frames.
        if (!m_baPending.isEmpty()) {
            QByteArray baAll = m_baPending + baData;
            m_baPending.clear();
            emit sigReceiveData(baAll);
        } else {
            emit sigReceiveData(baData);
        }
        return;
    }
    m_baPending.append(baData);
    TakeReplies();
}

void ServoModbus::EmitChunk(int nLen)
{
    const QByteArray baChunk = m_baPending.left(nLen);
    m_baPending.remove(0, nLen);
    // One reply per request: the next bytes belong to no request in flight.
    m_nExpectFunc = 0;
    emit sigReceiveData(baChunk);
}

void ServoModbus::TakeReplies()
{
    while (!m_baPending.isEmpty()) {
        const int nLen = ExpectedModbusReplyLength(m_baPending, m_nExpectFunc);
        if (nLen > 0) {
            if (m_baPending.size() < nLen) {
                m_pQuietTimer->stop();
                return; // wait for the rest; the manager's time-out bounds the wait
            }
            EmitChunk(nLen);
            continue;
        }
        if (nLen == 0) {
            m_pQuietTimer->stop();
            return; // a matching header is still coming in
        }
        // The header does not tell the length: hand on what came once the line is quiet.
        if (m_baPending.size() >= kMaxUnframed) {
            EmitChunk(kMaxUnframed);
            continue;
        }
        m_pQuietTimer->start();
        return;
    }
    m_pQuietTimer->stop();
}

void ServoModbus::OnQuiet()
{
    if (m_baPending.isEmpty())
        return;
    const int nLen = ExpectedModbusReplyLength(m_baPending, m_nExpectFunc);
    if (nLen > 0 && m_baPending.size() < nLen)
        return;
    EmitChunk(m_baPending.size());
}

void ServoModbus::onSerialPluckOut()
{
    if (!m_pPort)
        return;
    const int nErr = int(m_pPort->error());
    if (m_bAutoReconnect && m_bOpened && (nErr & 9) != 0)
        DoOpen(m_strPort, m_nBaud);
}
