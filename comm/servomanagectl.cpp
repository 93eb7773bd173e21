#include "servomanagectl.h"

#include "servocanbus.h"
#include "servoframe.h"
#include "servomodbus.h"
#include "servoreply.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcServoManager, "servo.comm.manager")

namespace {
constexpr int kMinTimeoutMs = 50;
constexpr int kMaxTimeoutMs = 60000;
// Beyond twice the time-out (the link's guard and the wait itself), what a held
// request may wait for a quiet line before it counts as lost.
constexpr int kHeldSlackMs = 200;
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
    connect(m_pTimer, &QTimer::timeout, this, &ServoManageCtl::OnCheckServoCmd);
    m_pTimer->start(kTickMs);

    m_pThread = new QThread;
    m_pThread->setObjectName(QStringLiteral("ServoModbus"));
    m_pModbus->moveToThread(m_pThread);
    connect(m_pModbus, &ServoModbus::sigReceiveData, this, &ServoManageCtl::OnReceServoCmd,
        Qt::QueuedConnection);
    connect(
        m_pCanbus, &ServoCanbus::sigReceiveData_ByCan, this, &ServoManageCtl::OnReceServoCmd_Can);
    connect(m_pThread, &QThread::started, m_pModbus, &ServoModbus::StartWork);
    connect(this, &ServoManageCtl::sigSendData, m_pModbus, &ServoModbus::ModbusSend,
        Qt::QueuedConnection);
    connect(
        m_pModbus, &ServoModbus::sigError, this, &ServoManageCtl::CheckError, Qt::QueuedConnection);
    connect(this, &ServoManageCtl::sigRequestTimedOut, m_pModbus, &ServoModbus::OnRequestTimedOut,
        Qt::QueuedConnection);
    connect(m_pThread, &QThread::finished, m_pModbus, &QObject::deleteLater);
    m_pThread->start(QThread::HighestPriority);
}

ServoManageCtl::~ServoManageCtl()
{
    m_pTimer->stop();
    m_pThread->quit();
    m_pThread->deleteLater();
}

void ServoManageCtl::SetCommMode(const QString& type)
{
    if (type == QLatin1String("CANBUS"))
        m_nCommMode = COMM_CANBUS;
    else if (type == QLatin1String("MODBUS"))
        m_nCommMode = COMM_MODBUS;
}

int ServoManageCtl::GetCommMode() const
{
    return m_nCommMode;
}

bool ServoManageCtl::OpenServo(const QString& port, int speed, int devIndex)
{
    if (m_nCommMode == COMM_NONE)
        return false;
    m_bSerialReportArmed = true;
    const QSettings settings(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
    SetTimeoutMs(settings.value(QStringLiteral("ServoInfo/Timeout"), kTimeoutMs).toInt());
    bool bOk = false;
    if (m_nCommMode == COMM_MODBUS)
        bOk = m_pModbus->OpenPort(port, speed);
    else
        bOk = m_pCanbus->OpenCan(devIndex, speed);
    if (bOk)
        m_listQueue.clear();
    return bOk;
}

void ServoManageCtl::CloseServo()
{
    if (m_nCommMode == COMM_MODBUS)
        m_pModbus->RequestClose();
    else if (m_nCommMode == COMM_CANBUS)
        m_pCanbus->CloseCan();
}

bool ServoManageCtl::IsServoOpen() const
{
    if (m_nCommMode == COMM_MODBUS)
        return m_pModbus->IsPortOpen();
    if (m_nCommMode == COMM_CANBUS)
        return m_pCanbus->IsCanOpen();
    return false;
}

int ServoManageCtl::FindCanDevice()
{
    if (m_nCommMode == COMM_CANBUS)
        return m_pCanbus->FindUsbCount();
    return 0;
}

void ServoManageCtl::SetStreamMode(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_bStreamMode = on;
    m_pModbus->SetStreamMode(on);
    // Leaving stream mode: the streaming request has no answer of its own to wait
    // for, so it ends here and the next request (the capture stop) goes out at once.
    if (!on && m_stuCurrent.nWinType == WIN_OSCILL)
        EndCurrent();
    m_refTime.start();
}

void ServoManageCtl::SetAutoReconnect(bool on)
{
    if (m_nCommMode == COMM_MODBUS)
        m_pModbus->SetAutoReconnect(on);
}

void ServoManageCtl::ResetCanLinkFlag()
{
    m_bCanReportArmed = true;
}

void ServoManageCtl::SetTimeoutMs(int nMs)
{
    if (nMs < kMinTimeoutMs || nMs > kMaxTimeoutMs) {
        qCWarning(lcServoManager) << "time-out" << nMs << "ms out of range, using" << kTimeoutMs;
        nMs = kTimeoutMs;
    }
    m_nTimeoutMs = nMs;
    m_pModbus->SetGuardMs(nMs);
}

bool ServoManageCtl::AddServoCmd(const STU_SERVO_CMD& cmd, const QString& addr, int value, int func)
{
    if (!IsServoOpen())
        return false;
    const QString strRefusal = WriteRefusal(m_nCommMode, func, value);
    if (!strRefusal.isEmpty()) {
        qCWarning(lcServoManager) << "refused:" << strRefusal;
        return false;
    }
    STU_SERVO_QUEUED stuQueued;
    stuQueued.stuCmd = cmd;
    if (m_nCommMode == COMM_CANBUS)
        stuQueued.baCmd = BuildCanData(func, addr, value);
    else
        stuQueued.baCmd = BuildModbusFrame(func, addr, value);
    m_listQueue.append(stuQueued);
    return true;
}

bool ServoManageCtl::SendServoCmd(const QByteArray& frame)
{
    m_bLastWriteOk = false;
    if (m_nCommMode == COMM_MODBUS) {
        emit sigSendData(frame);
        return m_bLastWriteOk;
    }
    QCanBusFrame canFrame(kCanRequestId, frame);
    canFrame.setFrameType(QCanBusFrame::DataFrame);
    m_bLastWriteOk = m_pCanbus->SendFrame(canFrame);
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
    if (m_nCommMode != COMM_MODBUS && m_nCommMode != COMM_CANBUS)
        return;
    // One request in flight on either link. On CAN too: a reply carries nothing
    // that names its request, so sending the next one before the answer would
    // hand that answer to the wrong requester.
    if (m_stuCurrent.nWinType != WIN_NONE && !m_bStreamMode) {
        if (!m_refTime.isValid())
            m_refTime.start();
        // A serial request counts its time from when it is on the line; before
        // that the link may hold it for the guard after a time-out and a quiet line.
        const int nLimit = m_nCommMode == COMM_MODBUS && !m_bOnLine
            ? 2 * m_nTimeoutMs + kHeldSlackMs
            : m_nTimeoutMs;
        if (m_refTime.elapsed() < nLimit)
            return;
        // The request in flight timed out: drop it, never resend. It is ended
        // before anyone hears of it, so a receiver that runs an event loop
        // cannot see it time out twice.
        STU_SERVO_CMD stuLost = m_stuCurrent;
        qCInfo(lcServoManager) << "no answer in" << m_nTimeoutMs << "ms to"
                               << m_baCurrentFrame.toHex(' ');
        EndCurrent();
        m_refTime.invalidate();
        if (m_nCommMode == COMM_MODBUS) {
            m_bSerialReportArmed = true;
            // The link waits out a late answer before it sends the next request.
            emit sigRequestTimedOut();
        } else {
            m_bCanReportArmed = true;
        }
        // Pages that show the outcome of a request hear that it got none.
        QByteArray baEmpty;
        switch (stuLost.nWinType) {
        case WIN_PARAMS:
            emit sigSendParamsWin(stuLost.pWidget, stuLost.stuParam, baEmpty);
            break;
        case WIN_DEBUG:
            emit sigSendDebugWin(stuLost.pWidget, stuLost.stuDubeg, baEmpty);
            break;
        case WIN_ALARM:
            emit sigSendAlarmWin(stuLost.pWidget, baEmpty);
            break;
        default:
            break;
        }
        emit sigSendServoErr(false);
        return;
    }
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
    }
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
        qCDebug(lcServoManager) << "ReceServoCmd__err:" << baData.toHex(' ')
                                << QDateTime::currentDateTime().toString(
                                       QStringLiteral("hh:mm:ss.zzz"));
        return false;
    }
    const ServoReply stuReply = CheckServoReply(m_nCommMode, m_baCurrentFrame, baData);
    if (!stuReply.IsReply()) {
        qCDebug(lcServoManager) << "ReceServoCmd__err:" << stuReply.strReason << baData.toHex(' ')
                                << "for" << m_baCurrentFrame.toHex(' ');
        return false;
    }
    return true;
}

void ServoManageCtl::ReportLinkGood(bool& bArmed)
{
    if (bArmed) {
        bArmed = false;
        emit sigSendServoErr(true);
    }
}

void ServoManageCtl::RouteReply(QByteArray& baData)
{
    RouteReplyOf(m_stuCurrent, baData);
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

void ServoManageCtl::OnReceServoCmd(QByteArray baData)
{
    if (m_bStreamMode) {
        // The capture stream and its acknowledgements go to the oscilloscope whole.
        m_refTime.start();
        RouteReply(baData);
        ReportLinkGood(m_bSerialReportArmed);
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
    RouteReplyOf(stuAnswered, baData);
    OnCheckServoCmd();
    ReportLinkGood(m_bSerialReportArmed);
}

void ServoManageCtl::OnReceServoCmd_Can(QCanBusFrame baFrame)
{
    if (baFrame.frameType() == QCanBusFrame::ErrorFrame)
        return;
    QByteArray baData = baFrame.payload();
    const quint32 nId = baFrame.frameId();
    const bool bSample = nId >= kCanSampleFirstId && nId <= kCanSampleLastId;
    if (nId == kCanReplyId && !m_bStreamMode) {
        // A reply ends the request in flight only when it answers it.
        if (!IsAnswerToCurrent(baData))
            return;
        STU_SERVO_CMD stuAnswered = m_stuCurrent;
        EndCurrent();
        if (stuAnswered.nWinType == WIN_OSCILL || stuAnswered.nWinType == WIN_MAIN)
            stuAnswered.stuOscill.nDataFrame = 0;
        RouteReplyOf(stuAnswered, baData);
        OnCheckServoCmd();
        ReportLinkGood(m_bCanReportArmed);
        return;
    }
    if (!bSample && nId != kCanReplyId)
        return;
    if (!m_bStreamMode && baData.size() < 7)
        return;
    // Sample frames (and, while capturing, every reply) go to the oscilloscope;
    // they leave the request in flight waiting for its own answer.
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
            RouteReply(baData);
        break;
    case WIN_NONE:
        qCDebug(lcServoManager) << "ReceServoCmd__err:" << baData.toHex(' ');
        break;
    default:
        break;
    }
    ReportLinkGood(m_bCanReportArmed);
}

void ServoManageCtl::CheckError(bool error)
{
    m_bLastWriteOk = error;
    // The serial link may hold a frame back for the line's silence (or the guard
    // after a time-out): the wait for its answer starts once it is on the line.
    if (error && !m_bStreamMode && m_stuCurrent.nWinType != WIN_NONE) {
        m_bOnLine = true;
        m_refTime.start();
    }
}
