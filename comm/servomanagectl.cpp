#include "servomanagectl.h"

#include "readblocks.h"
#include "servoframe.h"
#include "servolink.h"
#include "servolog.h"
#include "servomodbus.h"
#include "servopaths.h"
#include "servoreply.h"
#include "trafficlogger.h"

#include <QDateTime>
#include <QEventLoop>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>
#include <QTimer>

namespace {
constexpr int kMinTimeoutMs = 50;
constexpr int kMaxTimeoutMs = 60000;
// Beyond twice the time-out (the link's guard and the wait itself), what a held
// request may wait for a quiet line before it counts as lost.
constexpr int kHeldSlackMs = 200;

// A frame on a sample identifier answers the request in flight only when it
// echoes that request's station, function and register address (a write or
// the oscilloscope's 0x65 answer); any other frame there is a sample set, even
// one whose bytes happen to look like a reply.
bool EchoesRequest(const QByteArray& baRequest, const QByteArray& baFrame)
{
    return baRequest.size() >= 4 && baFrame.size() >= 4 && quint8(baRequest.at(1)) != FUNC_READ
        && baFrame.left(4) == baRequest.left(4);
}
}

ServoManageCtl* ServoManageCtl::GetInstance()
{
    static ServoManageCtl* s_pInstance = nullptr;
    if (!s_pInstance)
        s_pInstance = new ServoManageCtl;
    return s_pInstance;
}

ServoManageCtl::ServoManageCtl()
    : QObject(nullptr)
{
    RegisterServoMetaTypes();
    m_pCanbus = new ServoCanbus(this);
    m_pModbus = new ServoModbus;
    m_pTimer = new QTimer(this);
    m_pTimer->setTimerType(Qt::PreciseTimer);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, &ServoManageCtl::OnCheckServoCmd);

    // The serial link's port, its poll and its watch live in the worker thread.
    m_pThread = new QThread;
    m_pThread->setObjectName(QStringLiteral("ServoModbus"));
    m_pModbus->moveToThread(m_pThread);
    connect(m_pThread, &QThread::started, m_pModbus, &ServoModbus::StartWork);
    connect(m_pThread, &QThread::finished, m_pModbus, &QObject::deleteLater);
    m_pThread->start(QThread::HighestPriority);
}

ServoManageCtl::~ServoManageCtl()
{
    m_pTimer->stop();
    m_pThread->quit();
    m_pThread->deleteLater();
}

ServoLink* ServoManageCtl::BuiltInLink(int nCommMode) const
{
    if (nCommMode == COMM_CANBUS)
        return m_pCanbus;
    if (nCommMode == COMM_MODBUS)
        return m_pModbus;
    return nullptr;
}

void ServoManageCtl::ActivateLink(ServoLink* pLink)
{
    if (pLink == m_pLink)
        return;
    if (m_pLink)
        m_pLink->disconnect(this);
    m_pLink = pLink;
    if (!m_pLink)
        return;
    // The serial link's signals come from its worker thread: queued.
    connect(m_pLink, &ServoLink::sigReceived, this, &ServoManageCtl::OnLinkReceived);
    connect(m_pLink, &ServoLink::sigWritten, this, &ServoManageCtl::CheckError);
    connect(m_pLink, &ServoLink::sigStateChanged, this, &ServoManageCtl::OnLinkState);
    ScheduleCheck();
    m_pLink->SetStreamMode(m_bStreamMode);
    m_pLink->SetGuardMs(m_nTimeoutMs);
    m_pLink->SetSerialLine(m_stuSerialLine);
    m_pLink->SetTrafficLogger(m_pTrafficLog);
}

void ServoManageCtl::SetCommMode(const QString& type)
{
    int nMode = COMM_NONE;
    if (type == QLatin1String("CANBUS"))
        nMode = COMM_CANBUS;
    else if (type == QLatin1String("MODBUS"))
        nMode = COMM_MODBUS;
    else
        return;
    m_nCommMode = nMode;
    ServoLink* pInjected = m_apInjected[nMode];
    ActivateLink(pInjected ? pInjected : BuiltInLink(nMode));
}

int ServoManageCtl::GetCommMode() const
{
    return m_nCommMode;
}

void ServoManageCtl::SetLink(ServoLink* pLink)
{
    if (!pLink) {
        m_apInjected[COMM_CANBUS] = nullptr;
        m_apInjected[COMM_MODBUS] = nullptr;
        ActivateLink(BuiltInLink(m_nCommMode));
        return;
    }
    const int nMode = pLink->CommMode();
    if (nMode != COMM_CANBUS && nMode != COMM_MODBUS)
        return;
    m_apInjected[nMode] = pLink;
    m_nCommMode = nMode;
    ActivateLink(pLink);
    connect(pLink, &QObject::destroyed, this, [this, pLink, nMode] {
        // QPointer has already let go; the active pointer has not.
        if (m_pLink == pLink) {
            m_pLink = nullptr;
            ActivateLink(BuiltInLink(m_nCommMode));
        }
        Q_UNUSED(nMode)
    });
}

bool ServoManageCtl::SetTrafficLog(const QString& strPath)
{
    std::shared_ptr<TrafficLogger> pLog;
    if (!strPath.isEmpty()) {
        pLog = std::make_shared<TrafficLogger>();
        if (!pLog->Open(strPath)) {
            m_strLastError = tr("通信记录文件 %1 无法写入：%2").arg(strPath, pLog->ErrorString());
            return false;
        }
        pLog->Note(QStringLiteral("traffic record started"));
    }
    m_pTrafficLog = pLog;
    m_pCanbus->SetTrafficLogger(pLog);
    m_pModbus->SetTrafficLogger(pLog);
    for (const QPointer<ServoLink>& pInjected : m_apInjected) {
        if (pInjected)
            pInjected->SetTrafficLogger(pLog);
    }
    return true;
}

void ServoManageCtl::Note(const QString& strText)
{
    if (m_pTrafficLog)
        m_pTrafficLog->Note(strText);
}

void ServoManageCtl::SetSerialLine(const STU_SERIAL_LINE& stuLine)
{
    m_stuSerialLine = stuLine;
    m_stuSerialLine.nStation = qBound(kMinStation, stuLine.nStation, kMaxStation);
    if (m_stuSerialLine.nParity != PARITY_EVEN && m_stuSerialLine.nParity != PARITY_ODD)
        m_stuSerialLine.nParity = PARITY_NONE;
    if (m_stuSerialLine.nStopBits != 2)
        m_stuSerialLine.nStopBits = 1;
    m_pModbus->SetSerialLine(m_stuSerialLine);
    for (const QPointer<ServoLink>& pInjected : m_apInjected) {
        if (pInjected)
            pInjected->SetSerialLine(m_stuSerialLine);
    }
}

bool ServoManageCtl::OpenServo(
    const QString& port, int speed, int devIndex, const STU_SERIAL_LINE& stuLine)
{
    SetSerialLine(stuLine);
    return OpenServo(port, speed, devIndex);
}

bool ServoManageCtl::OpenServo(const QString& port, int speed, int devIndex)
{
    if (!m_pLink) {
        m_strLastError = tr("未选择通信方式");
        return false;
    }
    ReportArmed() = true;
    const QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
    SetTimeoutMs(settings.value(QStringLiteral("ServoInfo/Timeout"), kTimeoutMs).toInt());
    bool bBlockOk = false;
    const int nMaxBlock
        = settings.value(QStringLiteral("ServoInfo/MaxBlock"), kMaxReadRegisters).toInt(&bBlockOk);
    m_nMaxBlock = bBlockOk ? qBound(1, nMaxBlock, kMaxReadRegisters) : kMaxReadRegisters;
    // What this connection learns about the drive's block reads starts anew.
    m_setRefusedBlocks.clear();
    ServoLink* pLink = m_pLink;
    // Nothing goes out until the open is over: a successful open empties the queue.
    m_bOpening = true;
    const auto endOpening = qScopeGuard([this] { m_bOpening = false; });
    bool bOk = pLink->Open(port, speed, devIndex);
    if (bOk && pLink->GetState() == ServoLink::Opening) {
        // The link opens in the background (the serial port on its worker thread,
        // a CAN bus over the network): wait for the outcome with the event loop
        // running, so that the window keeps drawing.
        QEventLoop loop;
        connect(pLink, &ServoLink::sigStateChanged, &loop, [&loop, pLink] {
            if (pLink->GetState() != ServoLink::Opening)
                loop.quit();
        });
        QTimer::singleShot(kOpenWaitMs, &loop, &QEventLoop::quit);
        if (pLink->GetState() == ServoLink::Opening)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (pLink->GetState() == ServoLink::Opening) {
            pLink->Close();
            m_strLastError = tr("打开失败：%1 ms 内未完成").arg(kOpenWaitMs);
            return false;
        }
        bOk = pLink->IsOpen();
    }
    if (!bOk) {
        const QString strWhy = pLink->LastError();
        m_strLastError = strWhy.isEmpty() ? tr("打开失败") : tr("打开失败：") + strWhy;
        qCInfo(lcServoComm) << "open" << port << speed << "failed:" << strWhy;
        return false;
    }
    m_strLastError.clear();
    m_listQueue.clear();
    return true;
}

int ServoManageCtl::MaxReadBlock() const
{
    // A CAN reply frame has room for the bytes of two registers.
    if (m_pLink && m_pLink->CommMode() == COMM_CANBUS)
        return qMin(m_nMaxBlock, 2);
    return m_nMaxBlock;
}

void ServoManageCtl::NoteBlockRefused(const QString& strAddr, int nCount)
{
    quint16 nAddr = 0;
    if (ReadAddress(strAddr, nAddr))
        m_setRefusedBlocks.insert((quint32(nAddr) << 16) | quint16(nCount));
}

bool ServoManageCtl::IsBlockRefused(const QString& strAddr, int nCount) const
{
    quint16 nAddr = 0;
    return ReadAddress(strAddr, nAddr)
        && m_setRefusedBlocks.contains((quint32(nAddr) << 16) | quint16(nCount));
}

void ServoManageCtl::CloseServo()
{
    if (m_pLink)
        m_pLink->Close();
}

bool ServoManageCtl::IsServoOpen() const
{
    return m_pLink && m_pLink->IsOpen();
}

int ServoManageCtl::FindCanDevice()
{
    return m_pLink ? m_pLink->CountDevices() : 0;
}

void ServoManageCtl::SetStreamMode(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_bStreamMode = on;
    if (m_pLink)
        m_pLink->SetStreamMode(on);
    // Leaving stream mode: the streaming request has no answer of its own to wait
    // for, so it ends here and the next request (the capture stop) goes out at once.
    if (!on && m_stuCurrent.nWinType == WIN_OSCILL)
        EndCurrent();
    m_refTime.start();
    ScheduleCheck();
}

void ServoManageCtl::SetAutoReconnect(bool on)
{
    if (m_pLink)
        m_pLink->SetAutoReconnect(on);
}

void ServoManageCtl::ResetCanLinkFlag()
{
    m_bCanReportArmed = true;
}

void ServoManageCtl::SetTimeoutMs(int nMs)
{
    if (nMs < kMinTimeoutMs || nMs > kMaxTimeoutMs) {
        qCWarning(lcServoComm) << "time-out" << nMs << "ms out of range, using" << kTimeoutMs;
        nMs = kTimeoutMs;
    }
    m_nTimeoutMs = nMs;
    if (m_pLink)
        m_pLink->SetGuardMs(nMs);
}

void ServoManageCtl::Refuse(const QString& strWhy)
{
    m_strLastError = strWhy;
    qCInfo(lcServoComm) << "request refused:" << strWhy;
}

bool ServoManageCtl::AddServoCmd(const STU_SERVO_CMD& cmd, const QString& addr, int value, int func)
{
    if (!IsServoOpen()) {
        Refuse(tr("通信未连接，请求未发送"));
        return false;
    }
    const QString strRefusal = WriteRefusal(m_pLink->CommMode(), func, value);
    if (!strRefusal.isEmpty()) {
        Refuse(strRefusal);
        return false;
    }
    STU_SERVO_QUEUED stuQueued;
    stuQueued.stuCmd = cmd;
    stuQueued.baCmd
        = BuildServoRequest(m_pLink->CommMode(), func, addr, value, m_stuSerialLine.nStation);
    m_listQueue.append(stuQueued);
    ScheduleCheck();
    return true;
}

void ServoManageCtl::ScheduleCheck()
{
    // Queued rather than at once: a page queues its requests in a row, and the
    // first goes out as soon as the page returns to the event loop.
    if (m_bCheckScheduled)
        return;
    m_bCheckScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bCheckScheduled = false;
            OnCheckServoCmd();
        },
        Qt::QueuedConnection);
}

void ServoManageCtl::ArmTimeout()
{
    if (m_stuCurrent.nWinType == WIN_NONE || m_bStreamMode) {
        m_pTimer->stop();
        return;
    }
    // A request counts its time from when it is on the line; before that the
    // serial link may hold it for the guard after a time-out and a quiet line.
    const int nLimit = m_bOnLine ? m_nTimeoutMs : 2 * m_nTimeoutMs + kHeldSlackMs;
    const qint64 nLeft = m_refTime.isValid() ? nLimit - m_refTime.elapsed() : nLimit;
    m_pTimer->start(int(qBound(qint64(0), nLeft, qint64(nLimit))));
}

bool ServoManageCtl::SendServoCmd(const QByteArray& frame)
{
    m_bLastWriteOk = false;
    emit sigSendData(frame);
    // A link on this thread reports at once (CheckError); the serial link later.
    if (m_pLink)
        m_pLink->Send(frame);
    return m_bLastWriteOk;
}

void ServoManageCtl::SendWholeQueue()
{
    while (!m_listQueue.isEmpty()) {
        STU_SERVO_QUEUED stuQueued = m_listQueue.takeFirst();
        STU_SERVO_CMD& cmd = stuQueued.stuCmd;
        if (cmd.nWinType == WIN_OSCILL) {
            m_stuCurrent = cmd;
            m_baCurrentFrame = stuQueued.baCmd;
            m_refTime.start();
        } else if (cmd.nWinType == WIN_PARAMS && stuQueued.baCmd.size() > 1
            && quint8(stuQueued.baCmd.at(1)) == FUNC_READ) {
            // A read sent in stream mode gets no answer of its own.
            QByteArray baEmpty;
            emit sigSendParamsWin(cmd.pWidget, cmd.stuParam, baEmpty);
        }
        SendServoCmd(stuQueued.baCmd);
    }
}

void ServoManageCtl::OnCheckServoCmd()
{
    QMutexLocker locker(&m_mutex);
    // Nothing goes out while the link is still opening: the open empties the queue.
    if (!m_pLink || m_bOpening || m_pLink->GetState() == ServoLink::Opening)
        return;
    // One request in flight on either link. On CAN too: a reply carries nothing
    // that names its request, so sending the next one before the answer would
    // hand that answer to the wrong requester.
    if (m_stuCurrent.nWinType != WIN_NONE && !m_bStreamMode) {
        if (!m_refTime.isValid())
            m_refTime.start();
        // A request counts its time from when it is on the line; before that the
        // serial link may hold it for the guard after a time-out and a quiet line.
        const int nLimit = m_bOnLine ? m_nTimeoutMs : 2 * m_nTimeoutMs + kHeldSlackMs;
        if (m_refTime.elapsed() < nLimit) {
            ArmTimeout();
            return;
        }
        TimeOutCurrent();
        // The next request goes out once the pages have heard of this one.
        ScheduleCheck();
        return;
    }
    m_pTimer->stop();
    if (m_listQueue.isEmpty())
        return;
    if (m_bStreamMode) {
        SendWholeQueue();
    } else {
        STU_SERVO_QUEUED stuQueued = m_listQueue.takeFirst();
        m_stuCurrent = stuQueued.stuCmd;
        m_baCurrentFrame = stuQueued.baCmd;
        m_bOnLine = false;
        m_refTime.start();
        SendServoCmd(stuQueued.baCmd);
        ArmTimeout();
    }
}

void ServoManageCtl::TimeOutCurrent()
{
    // The request in flight timed out: drop it, never resend. It is ended
    // before anyone hears of it, so a receiver that runs an event loop
    // cannot see it time out twice.
    STU_SERVO_CMD stuLost = m_stuCurrent;
    qCInfo(lcServoComm) << "no answer in" << m_nTimeoutMs << "ms to" << m_baCurrentFrame.toHex(' ');
    Note(QStringLiteral("no answer in %1 ms").arg(m_nTimeoutMs));
    EndCurrent();
    m_refTime.invalidate();
    ReportArmed() = true;
    // The link waits out a late answer before it sends the next request.
    m_pLink->RequestTimedOut();
    emit sigRequestTimedOut();
    // Pages that show the outcome of a request hear that it got none.
    if (stuLost.nWinType == WIN_PARAMS || stuLost.nWinType == WIN_DEBUG
        || stuLost.nWinType == WIN_ALARM) {
        QByteArray baEmpty;
        RouteReplyOf(stuLost, baEmpty);
    }
    emit sigSendServoErr(false);
}

void ServoManageCtl::EndCurrent()
{
    m_stuCurrent.nWinType = WIN_NONE;
    m_stuCurrent.pWidget = nullptr;
    m_baCurrentFrame.clear();
}

bool ServoManageCtl::IsAnswerToCurrent(const QByteArray& baData)
{
    if (m_stuCurrent.nWinType == WIN_NONE) {
        qCDebug(lcServoComm) << "ReceServoCmd__err:" << baData.toHex(' ')
                             << QDateTime::currentDateTime().toString(
                                    QStringLiteral("hh:mm:ss.zzz"));
        return false;
    }
    const ServoReply stuReply = CheckServoReply(m_pLink->CommMode(), m_baCurrentFrame, baData);
    if (!stuReply.IsReply()) {
        qCDebug(lcServoComm) << "ReceServoCmd__err:" << stuReply.strReason << baData.toHex(' ')
                             << "for" << m_baCurrentFrame.toHex(' ');
        return false;
    }
    return true;
}

bool& ServoManageCtl::ReportArmed()
{
    // One report flag per kind of link: the main window re-arms the CAN one
    // itself when the user disconnects.
    return m_pLink && m_pLink->CommMode() == COMM_CANBUS ? m_bCanReportArmed : m_bSerialReportArmed;
}

void ServoManageCtl::ReportLinkGood()
{
    bool& bArmed = ReportArmed();
    if (bArmed) {
        bArmed = false;
        emit sigSendServoErr(true);
    }
}

void ServoManageCtl::RouteReplyOf(STU_SERVO_CMD& stuCmd, QByteArray& baData)
{
    switch (stuCmd.nWinType) {
    case WIN_MAIN:
        emit sigSendMainWin(stuCmd.pWidget, baData);
        break;
    case WIN_OSCILL:
        emit sigSendOscillWin(stuCmd.pWidget, stuCmd.stuOscill, baData);
        break;
    case WIN_PARAMS:
        emit sigSendParamsWin(stuCmd.pWidget, stuCmd.stuParam, baData);
        break;
    case WIN_STATUS:
        emit sigSendStatusWin(stuCmd.pWidget, stuCmd.stuStatus, baData);
        break;
    case WIN_ALARM:
        emit sigSendAlarmWin(stuCmd.pWidget, baData);
        break;
    case WIN_DEBUG:
        emit sigSendDebugWin(stuCmd.pWidget, stuCmd.stuDubeg, baData);
        break;
    default:
        break;
    }
}

void ServoManageCtl::RouteToCurrent(QByteArray& baData, bool bSample)
{
    // Sample frames (and, while capturing, every reply) go to the oscilloscope
    // (nDataFrame tells them apart); they leave the request in flight as it is.
    switch (m_stuCurrent.nWinType) {
    case WIN_MAIN:
    case WIN_OSCILL:
        m_stuCurrent.stuOscill.nDataFrame = bSample ? 1 : 0;
        if (bSample || m_stuCurrent.nWinType == WIN_OSCILL)
            emit sigSendOscillWin(m_stuCurrent.pWidget, m_stuCurrent.stuOscill, baData);
        else
            emit sigSendMainWin(m_stuCurrent.pWidget, baData);
        break;
    case WIN_PARAMS:
    case WIN_STATUS:
    case WIN_ALARM:
    case WIN_DEBUG:
        if (!bSample)
            RouteReplyOf(m_stuCurrent, baData);
        break;
    case WIN_NONE:
        qCDebug(lcServoComm) << "ReceServoCmd__err:" << baData.toHex(' ');
        break;
    default:
        break;
    }
}

void ServoManageCtl::OnLinkReceived(QByteArray baData, int nPacket)
{
    if (!m_pLink)
        return;
    const bool bSample = nPacket == ServoLink::Sample
        && !(m_stuCurrent.nWinType != WIN_NONE && EchoesRequest(m_baCurrentFrame, baData));
    if (m_bStreamMode || bSample) {
        // The capture stream and its acknowledgements go to the oscilloscope whole;
        // outside stream mode only a whole sample frame.
        if (!m_bStreamMode && baData.size() < kMinSampleLength)
            return;
        if (m_bStreamMode)
            m_refTime.start();
        RouteToCurrent(baData, bSample);
        ReportLinkGood();
        return;
    }
    // Only an answer to the request in flight (or the drive's refusal of it) ends it.
    if (!IsAnswerToCurrent(baData))
        return;
    m_refTime.start();
    // The answered request is no longer in flight while its page handles the
    // reply (a page may run an event loop there, and ticks with it).
    STU_SERVO_CMD stuAnswered = m_stuCurrent;
    EndCurrent();
    stuAnswered.stuOscill.nDataFrame = 0;
    RouteReplyOf(stuAnswered, baData);
    OnCheckServoCmd();
    ReportLinkGood();
}

void ServoManageCtl::OnReceServoCmd(QByteArray baData)
{
    OnLinkReceived(baData, ServoLink::Reply);
}

void ServoManageCtl::OnReceServoCmd_Can(QCanBusFrame baFrame)
{
    const int nPacket = ServoCanbus::Classify(baFrame);
    if (nPacket >= 0)
        OnLinkReceived(baFrame.payload(), nPacket);
}

void ServoManageCtl::CheckError(bool error)
{
    m_bLastWriteOk = error;
    // The serial link may hold a frame back for the line's silence (or the guard
    // after a time-out): the wait for its answer starts once it is on the line
    // (or once the link has given up on it).
    if (!m_bStreamMode && m_stuCurrent.nWinType != WIN_NONE && !m_bOnLine) {
        m_bOnLine = true;
        m_refTime.start();
        ArmTimeout();
    }
}

void ServoManageCtl::OnLinkState(int nState)
{
    Note(QStringLiteral("link %1").arg(nState == ServoLink::Opened ? QStringLiteral("open")
            : nState == ServoLink::Opening                         ? QStringLiteral("opening")
                                                                   : QStringLiteral("closed")));
    emit sigLinkStateChanged(nState);
    // Requests queued while the link was opening may go now.
    ScheduleCheck();
}
