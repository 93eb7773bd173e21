#include "servomodbus.h"

#include "serialaccess.h"
#include "servoframe.h"
#include "servolog.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {
constexpr int kReadPeriodMs = 30;
constexpr int kWatchPeriodMs = 500;
// Waits up to this long are slept on the worker thread rather than timed.
constexpr qint64 kSleepLimitNs = 6000000;
// The longest a request waits for a quiet line (beyond the guard after a
// time-out); more than 3.5 characters at the slowest speed.
constexpr qint64 kMaxQuietWaitNs = 50000000;
}

ServoModbus::ServoModbus(QObject* parent)
    : ServoLink(parent)
{
    m_clock.start();
}

ServoModbus::~ServoModbus()
{
    if (m_pPort)
        m_pPort->deleteLater();
    if (m_pReadTimer)
        m_pReadTimer->deleteLater();
    if (m_pWatchTimer)
        m_pWatchTimer->deleteLater();
    if (m_pSendTimer)
        m_pSendTimer->deleteLater();
}

int ServoModbus::CommMode() const
{
    return COMM_MODBUS;
}

qint64 ServoModbus::SilenceNs(int nBaud)
{
    if (nBaud <= 0 || nBaud > 19200)
        return 1750000;
    return qint64(std::ceil(3.5 * 11.0 * 1e9 / nBaud));
}

qint64 ServoModbus::LineNs(int nBaud, int nBytes)
{
    if (nBaud <= 0)
        return 0;
    return qint64(nBytes) * 10 * 1000000000LL / nBaud;
}

bool ServoModbus::IsReopenError(QSerialPort::SerialPortError eError)
{
    // The errors of a device that went away or stopped working: reopening may
    // bring it back. These are exactly the codes with bit 0 or bit 3 set (the
    // mask 9); a refused permission, a parity error or a break is not among them.
    switch (eError) {
    case QSerialPort::DeviceNotFoundError: // 1: the adapter was unplugged
    case QSerialPort::OpenError: // 3
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    case QSerialPort::FramingError: // 5
#endif
    case QSerialPort::WriteError: // 7
    case QSerialPort::ReadError: // 8
    case QSerialPort::ResourceError: // 9: the device disappeared while open
    case QSerialPort::UnsupportedOperationError: // 10
    case QSerialPort::UnknownError: // 11
    case QSerialPort::TimeoutError: // 12
    case QSerialPort::NotOpenError: // 13
        return true;
    case QSerialPort::NoError: // 0
    case QSerialPort::PermissionError: // 2: another program holds the port
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    case QSerialPort::ParityError: // 4: line noise, the port itself is fine
    case QSerialPort::BreakConditionError: // 6
#endif
        return false;
    }
    return false;
}

template <typename F> void ServoModbus::OnWorker(F f)
{
    if (thread() == QThread::currentThread() || !thread()->isRunning())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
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
    if (!m_pSendTimer) {
        m_pSendTimer = new QTimer;
        m_pSendTimer->setSingleShot(true);
        m_pSendTimer->setTimerType(Qt::PreciseTimer);
        connect(m_pSendTimer, &QTimer::timeout, this, &ServoModbus::TrySendHeld);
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

void ServoModbus::ClosePortNow()
{
    if (m_pPort && m_pPort->isOpen()) {
        m_pPort->clear(QSerialPort::AllDirections);
        m_pPort->close();
    }
    m_baPending.clear();
    m_baRequest.clear();
    m_baHeld.clear();
    m_nGuardEndNs = -1;
    if (m_pSendTimer)
        m_pSendTimer->stop();
}

void ServoModbus::StopTimer()
{
    ClosePortNow();
    if (m_pReadTimer)
        m_pReadTimer->stop();
}

bool ServoModbus::Open(const QString& strPort, int nSpeed, int nDevIndex)
{
    Q_UNUSED(nDevIndex)
    return OpenPort(strPort, nSpeed);
}

bool ServoModbus::OpenPort(const QString& strPort, int nBaud)
{
    if (strPort.isEmpty()) {
        SetLastError(tr("未指定端口"));
        return false;
    }
    quint64 nSeq = 0;
    bool bChanged = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        nSeq = ++m_nRequestSeq;
        bChanged = StoreState(Opening);
    }
    ClearLastError();
    if (bChanged)
        PublishState();
    // The port belongs to the worker: opened there, never beside a poll or a reopen.
    OnWorker([this, nSeq, strPort, nBaud] { DoOpen(nSeq, strPort, nBaud); });
    return true;
}

void ServoModbus::DoOpen(quint64 nSeq, const QString& strPort, int nBaud)
{
    {
        // A close or another open asked for since: that one is queued behind.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (nSeq != m_nRequestSeq)
            return;
    }
    const bool bOk = OpenPortNow(strPort, nBaud);
    const QString strError = bOk ? QString() : SerialOpenErrorText(*m_pPort);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (nSeq != m_nRequestSeq)
            return; // overtaken while the port opened; the later request closes or reopens it
        if (bOk) {
            m_bOpened = true;
            m_strPort = strPort;
        }
        // A failed open leaves "opened" as it was.
        StoreState(bOk ? Opened : Closed);
    }
    if (bOk) {
        LogNote(QStringLiteral("opened %1 at %2 bit/s").arg(strPort).arg(nBaud));
        emit sigStartTimer();
    } else {
        qCInfo(lcServoComm) << "cannot open" << strPort << strError;
        SetLastError(strError);
    }
    PublishState();
}

bool ServoModbus::OpenPortNow(const QString& strPort, int nBaud)
{
    StartWork();
    StopTimer();
    m_pPort->setPortName(strPort);
    if (!m_pPort->open(QIODevice::ReadWrite))
        return false;
    m_nBaud = nBaud;
    m_pPort->setBaudRate(nBaud, QSerialPort::AllDirections);
    STU_SERIAL_LINE stuLine;
    stuLine.nParity = m_nParity;
    stuLine.nStopBits = m_nStopBits;
    ApplySerialFraming(*m_pPort, stuLine);
    // Whether this line echoes is learned anew for every connection.
    m_bEchoLine = false;
    m_nLastRxNs = -1;
    m_nTxEndNs = -1;
    return true;
}

void ServoModbus::RequestClose()
{
    bool bChanged = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        ++m_nRequestSeq;
        m_bOpened = false;
        bChanged = StoreState(Closed);
    }
    emit sigStopTimer();
    if (bChanged) {
        LogNote(QStringLiteral("closed"));
        PublishState();
    }
}

QString ServoModbus::PortName() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_strPort;
}

void ServoModbus::SetAutoReconnect(bool bOn)
{
    m_bAutoReconnect = bOn;
}

void ServoModbus::SetStreamMode(bool bOn)
{
    m_bStreamMode = bOn;
}

void ServoModbus::SetGuardMs(int nMs)
{
    m_nGuardMs = qMax(0, nMs);
}

void ServoModbus::SetSerialLine(const STU_SERIAL_LINE& stuLine)
{
    m_nParity = stuLine.nParity;
    m_nStopBits = stuLine.nStopBits;
}

void ServoModbus::Send(const QByteArray& baFrame)
{
    OnWorker([this, baFrame] { ModbusSend(baFrame); });
}

void ServoModbus::RequestTimedOut()
{
    OnWorker([this] { OnRequestTimedOut(); });
}

void ServoModbus::ModbusSend(QByteArray baCmd)
{
    if (!m_pPort || !m_pPort->isOpen() || !m_pPort->isWritable()
        || m_pPort->error() != QSerialPort::NoError) {
        // The manager's time-out reports the missing answer.
        qCDebug(lcServoComm) << "not written, the port is closed or in error:" << baCmd.toHex(' ')
                             << (m_pPort ? m_pPort->errorString() : QString());
        return;
    }
    if (m_bStreamMode) {
        // Capture: requests go out as queued; the oscilloscope sorts the stream.
        WriteFrame(baCmd);
        return;
    }
    m_baHeld = baCmd;
    m_nHeldSinceNs = NowNs();
    TrySendHeld();
}

void ServoModbus::TrySendHeld()
{
    while (!m_baHeld.isEmpty()) {
        if (!m_pPort || !m_pPort->isOpen()) {
            m_baHeld.clear();
            return;
        }
        // Whatever came in meanwhile answers no request: read and discard it.
        OnTimerWork();
        const qint64 nSilence = SilenceNs(m_nBaud);
        const qint64 nGuardEnd = qMax(m_nGuardEndNs, qint64(0));
        qint64 nQuietEnd = 0;
        if (m_nLastRxNs >= 0)
            nQuietEnd = qMax(nQuietEnd, m_nLastRxNs + nSilence);
        if (m_nTxEndNs >= 0)
            nQuietEnd = qMax(nQuietEnd, m_nTxEndNs + nSilence);
        // A line that never goes quiet (a drive still streaming samples after the
        // capture stop was queued) must not hold the request back for ever.
        nQuietEnd = qMin(nQuietEnd, qMax(nGuardEnd, m_nHeldSinceNs) + kMaxQuietWaitNs);
        const qint64 nEarliest = qMax(nGuardEnd, nQuietEnd);
        const qint64 nWaitNs = nEarliest - NowNs();
        if (nWaitNs <= 0) {
            const QByteArray baCmd = m_baHeld;
            m_baHeld.clear();
            WriteFrame(baCmd);
            return;
        }
        if (nWaitNs > kSleepLimitNs) {
            // A long wait (the guard after a time-out) runs on the event loop.
            m_pSendTimer->start(int((nWaitNs + 999999) / 1000000));
            return;
        }
        // A silence of a few milliseconds is cheaper to sleep than to schedule.
        QThread::usleep(quint64((nWaitNs + 999) / 1000));
    }
}

void ServoModbus::WriteFrame(const QByteArray& baCmd)
{
    // A new request: whatever is left of an earlier answer is no reply to it.
    m_baPending.clear();
    m_baRequest = baCmd;
    m_bEchoDropped = false;
    m_nGuardEndNs = -1;
    const qint64 nWritten = m_pPort->write(baCmd);
    // Hand the frame to the driver now rather than on the next loop pass.
    m_pPort->flush();
    m_nTxEndNs = NowNs() + LineNs(m_nBaud, baCmd.size());
    LogTraffic(TrafficLogger::Out, baCmd);
    if (nWritten == baCmd.size()) {
        emit sigError(true);
        emit sigWritten(true);
    } else {
        SetLastError(m_pPort->errorString());
    }
}

void ServoModbus::HandOn(const QByteArray& baData)
{
    emit sigReceiveData(baData);
    emit sigReceived(baData, Reply);
}

void ServoModbus::OnRequestTimedOut()
{
    m_baRequest.clear();
    m_baPending.clear();
    // A late reply to the lost request may still be on its way: discard what
    // comes for the guard period, then wait for a quiet line before sending.
    m_nGuardEndNs = NowNs() + qint64(m_nGuardMs) * 1000000;
}

void ServoModbus::OnTimerWork()
{
    if (!m_pPort || !m_pPort->isOpen())
        return;
    const QByteArray baData = m_pPort->readAll();
    if (baData.isEmpty())
        return;
    m_nLastRxNs = NowNs();
    LogTraffic(TrafficLogger::In, baData);
    if (m_bStreamMode) {
        // The oscilloscope reassembles its own frames.
        m_baPending.clear();
        HandOn(baData);
        return;
    }
    if (m_baRequest.isEmpty()) {
        qCDebug(lcServoComm) << "discarded, no request in flight:" << baData.toHex(' ');
        return;
    }
    m_baPending.append(baData);
    TakeReplies();
}

void ServoModbus::TakeReplies()
{
    while (!m_baPending.isEmpty() && !m_baRequest.isEmpty()) {
        const int nFunc = m_baRequest.size() > 1 ? quint8(m_baRequest.at(1)) : 0;
        if (!m_bEchoDropped) {
            // A copy of the request is the line's echo, not the drive: for a read
            // or a 16-register write it can never be the answer; on a line known
            // to echo, the first copy of every request is the echo.
            const bool bEchoable = m_bEchoLine || nFunc == 3 || nFunc == 16;
            if (bEchoable && m_baPending.startsWith(m_baRequest)) {
                m_baPending.remove(0, m_baRequest.size());
                m_bEchoDropped = true;
                if (!m_bEchoLine)
                    qCInfo(lcServoComm) << "the line echoes requests";
                m_bEchoLine = true;
                continue;
            }
            if (bEchoable && m_baRequest.startsWith(m_baPending)) {
                // Perhaps the echo still coming in. On a line not known to echo,
                // a whole valid answer that happens to share its first bytes wins.
                if (m_bEchoLine)
                    return;
                const int nLen = ExpectedModbusReplyLength(m_baPending, m_baRequest);
                if (nLen <= 0 || m_baPending.size() < nLen
                    || !CheckModbusReply(m_baRequest, m_baPending.left(nLen)).IsReply())
                    return;
            }
        }
        const int nLen = ExpectedModbusReplyLength(m_baPending, m_baRequest);
        if (nLen == 0 || (nLen > 0 && m_baPending.size() < nLen))
            return; // a reply whose header fits is still coming; the time-out bounds the wait
        if (nLen > 0) {
            const QByteArray baChunk = m_baPending.left(nLen);
            const ServoReply stuReply = CheckModbusReply(m_baRequest, baChunk);
            if (stuReply.IsReply()) {
                // One reply per request: later bytes answer no request in flight.
                m_baPending.clear();
                m_baRequest.clear();
                HandOn(baChunk);
                return;
            }
            qCDebug(lcServoComm) << "not an answer:" << stuReply.strReason << baChunk.toHex(' ');
        }
        // No answer starts here (noise, another slave's frame, a damaged reply):
        // look for one from the next byte on.
        m_baPending.remove(0, 1);
    }
}

void ServoModbus::onSerialPluckOut()
{
    if (!m_pPort)
        return;
    const QSerialPort::SerialPortError eError = m_pPort->error();
    quint64 nSeq = 0;
    bool bChanged = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_bAutoReconnect || !m_bOpened || !IsReopenError(eError))
            return;
        nSeq = m_nRequestSeq;
        // Closed until the reopen has worked.
        bChanged = StoreState(Closed);
    }
    if (bChanged)
        PublishState();
    const bool bOk = OpenPortNow(m_strPort, m_nBaud);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (nSeq != m_nRequestSeq || !m_bOpened) {
            // A close (or an open) requested while the port was reopening wins.
            if (bOk && m_pPort->isOpen())
                m_pPort->close();
            return;
        }
        if (bOk)
            StoreState(Opened);
    }
    if (bOk) {
        LogNote(QStringLiteral("reopened %1").arg(m_strPort));
        emit sigStartTimer();
        PublishState();
    } else {
        // Tried again every 500 ms: said once, not at every try.
        const QString strError = SerialOpenErrorText(*m_pPort);
        if (strError != LastError())
            SetLastError(strError);
    }
}
