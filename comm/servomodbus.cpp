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

ServoModbus::ServoModbus(QObject* parent)
    : QObject(parent)
{
}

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
        connect(
            m_pReadTimer, &QTimer::timeout, this, &ServoModbus::OnTimerWork, Qt::QueuedConnection);
    }
    if (!m_pWatchTimer) {
        m_pWatchTimer = new QTimer;
        connect(m_pWatchTimer, &QTimer::timeout, this, &ServoModbus::onSerialPluckOut,
            Qt::QueuedConnection);
    }
    if (!m_pQuietTimer) {
        m_pQuietTimer = new QTimer;
        m_pQuietTimer->setSingleShot(true);
        m_pQuietTimer->setTimerType(Qt::PreciseTimer);
        connect(m_pQuietTimer, &QTimer::timeout, this, &ServoModbus::OnQuiet);
    }
    if (!m_pPort) {
        m_pPort = new QSerialPort;
        // Reading on arrival as well as on the poll keeps the turnaround short.
        connect(m_pPort, &QSerialPort::readyRead, this, &ServoModbus::OnTimerWork);
        connect(this, &ServoModbus::sigStartTimer, this, &ServoModbus::StartTimer,
            Qt::QueuedConnection);
        connect(
            this, &ServoModbus::sigStopTimer, this, &ServoModbus::StopTimer, Qt::QueuedConnection);
    }
}

void ServoModbus::StartTimer()
{
    if (m_pReadTimer)
        m_pReadTimer->start(kReadPeriodMs);
    if (m_pWatchTimer)
        m_pWatchTimer->start(kWatchPeriodMs);
}

void ServoModbus::SetPortOpenFlag(bool bOpen)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_bPortOpen = bOpen;
}

void ServoModbus::ClosePortNow()
{
    if (m_pPort && m_pPort->isOpen()) {
        m_pPort->clear(QSerialPort::AllDirections);
        m_pPort->close();
    }
    SetPortOpenFlag(false);
    m_baPending.clear();
    m_baRequest.clear();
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
    bool bOk = false;
    if (thread() == QThread::currentThread() || !thread()->isRunning()) {
        bOk = DoOpen(strPort, nBaud);
    } else {
        // The port belongs to the worker: open it there, never beside a poll or a reopen.
        QMetaObject::invokeMethod(this, "DoOpen", Qt::BlockingQueuedConnection,
            Q_RETURN_ARG(bool, bOk), Q_ARG(QString, strPort), Q_ARG(int, nBaud));
    }
    if (bOk) {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_bOpened = true;
    }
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
    SetPortOpenFlag(true);
    emit sigStartTimer();
    return true;
}

void ServoModbus::RequestClose()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_bOpened = false;
        m_bPortOpen = false;
    }
    emit sigStopTimer();
}

bool ServoModbus::IsPortOpen() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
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
    m_baRequest = baCmd;
    const qint64 nWritten = m_pPort->write(baCmd);
    // Hand the frame to the driver now rather than on the next loop pass.
    m_pPort->flush();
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
            const QByteArray baAll = m_baPending + baData;
            m_baPending.clear();
            m_pQuietTimer->stop();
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
    // One reply per request: later bytes answer no request in flight.
    m_baRequest.clear();
    emit sigReceiveData(baChunk);
}

void ServoModbus::TakeReplies()
{
    while (!m_baPending.isEmpty()) {
        const int nLen = ExpectedModbusReplyLength(m_baPending, m_baRequest);
        if (nLen > 0 && m_baPending.size() >= nLen) {
            EmitChunk(nLen);
            continue;
        }
        if (nLen >= 0) {
            // A reply whose header matches the request is still coming in; the
            // manager's time-out bounds the wait.
            m_pQuietTimer->stop();
            return;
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
    if (!m_bStreamMode && ExpectedModbusReplyLength(m_baPending, m_baRequest) >= 0)
        return;
    EmitChunk(m_baPending.size());
}

void ServoModbus::onSerialPluckOut()
{
    if (!m_pPort)
        return;
    const int nErr = int(m_pPort->error());
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_bAutoReconnect || !m_bOpened || (nErr & 9) == 0)
            return;
    }
    if (!DoOpen(m_strPort, m_nBaud))
        return;
    // A close requested while the port was reopening wins.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_bOpened) {
        m_bPortOpen = false;
        if (m_pPort->isOpen())
            m_pPort->close();
    }
}
