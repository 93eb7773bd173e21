/*
 * Turns the page's channel choices into a list of register writes and sends them through the servo
 * manager. PlanScopeCapture reads each channel's type, coef and address from the model and builds
 * the mask and the writes. Program sends the writes one by one through WriteAndWait, which blocks
 * in a local event loop until TakeReply has recorded the matching tag or a timer ends the wait.
 * Launch and Stop queue the start and stop commands and switch the manager's stream mode. A mutex
 * guards the last acknowledged tag.
 */
#include "scopecapture.h"

#include "scopemodel.h"
#include "servoconv.h"
#include "servomanagectl.h"
#include "servoreply.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTimer>

STU_SCOPE_PLAN PlanScopeCapture(const QJsonArray& jsonModel, const std::array<bool, 4>& abEnabled,
    const std::array<int, 4>& anIndex, int nPeriod)
{
    STU_SCOPE_PLAN plan;
    const QJsonArray jsonChannels = MonitorChannels(jsonModel);
    std::array<QString, 4> astrTypes;
    std::array<QString, 4> astrAddr;
    for (int k = 0; k < 4; ++k) {
        const QJsonObject jsonChannel = jsonChannels.at(anIndex[k]).toObject();
        STU_SCOPE_CHANNEL& ch = plan.aChannels[k];
        ch.strType = jsonChannel.value(QStringLiteral("type")).toString();
        // Type and width are filled in for all four channels, enabled or not, because all four
        // types go to ScopeChannelMask.
        ch.nWidth = ScopeTypeWidth(ch.strType);
        astrTypes[k] = ch.strType;
        if (abEnabled[k]) {
            ch.bEnabled = true;
            ch.dbCoef = jsonChannel.value(QStringLiteral("coef")).toString().toDouble();
            astrAddr[k] = jsonChannel.value(QStringLiteral("addr")).toString();
            // Only enabled channels add their width to the bytes per sample.
            plan.nSampleBytes += ch.nWidth;
        }
    }
    plan.nMask = ScopeChannelMask(abEnabled, astrTypes);

    const auto add = [&](const QString& strId, int nValue, int nTag, const QString& strFailure) {
        const QJsonObject jsonReg = MonitorRegister(jsonModel, strId);
        if (jsonReg.isEmpty())
            return; // a register the drive does not have is not programmed
        plan.listWrites.append(
            { strId, jsonReg.value(QStringLiteral("addr")).toString(), nValue, nTag, strFailure });
    };
    // The writes go in this order: the mask, the period, then each enabled channel's address as a
    // number.
    add(ScopeReg::Enable, plan.nMask, SCOPE_TAG_ENABLE,
        QCoreApplication::translate("ScopeCapture", "开启监控通道允许异常！"));
    add(ScopeReg::Period, nPeriod, SCOPE_TAG_PERIOD,
        QCoreApplication::translate("ScopeCapture", "开启监控采样周期异常！"));
    const std::array<QString, 4> astrChannelRegs
        = { ScopeReg::Channel1, ScopeReg::Channel2, ScopeReg::Channel3, ScopeReg::Channel4 };
    for (int k = 0; k < 4; ++k) {
        if (abEnabled[k])
            add(astrChannelRegs[k], int(HexTextToNumber(astrAddr[k])), SCOPE_TAG_CHANNEL1 + k,
                QCoreApplication::translate("ScopeCapture", "开启监控通道%1异常！").arg(k + 1));
    }
    return plan;
}

ScopeCapture::ScopeCapture(void* pRequester, QObject* parent)
    : QObject(parent)
    , m_pRequester(pRequester)
{
}

int ScopeCapture::LastAckTag() const
{
    QMutexLocker locker(&m_mutexTag);
    return m_nLastAckTag;
}

void ScopeCapture::SetLastAckTag(int nTag)
{
    QMutexLocker locker(&m_mutexTag);
    m_nLastAckTag = nTag;
}

QString ScopeCapture::Program(
    const std::array<bool, 4>& abEnabled, const std::array<int, 4>& anIndex, int nPeriod)
{
    // These checks run before any write, so failing one leaves the drive untouched.
    if (!abEnabled[0] && !abEnabled[1] && !abEnabled[2] && !abEnabled[3])
        return tr("请选择采集通道！");
    if (MonitorChannels(m_jsonModel).isEmpty())
        return tr("缺少通道数据！");
    if (!ServoManageCtl::GetInstance()->IsServoOpen())
        return tr("请先打开设备！");

    // The plan is stored before writing, so Channels(), ChannelMask() and SampleBytes() reflect it
    // even when a write fails partway.
    m_plan = PlanScopeCapture(m_jsonModel, abEnabled, anIndex, nPeriod);
    m_nPeriod = nPeriod;
    for (const STU_SCOPE_WRITE& stuWrite : qAsConst(m_plan.listWrites)) {
        // Stops at the first write that is not acknowledged and returns its warning.
        if (!WriteAndWait(stuWrite))
            return stuWrite.strFailure;
    }
    return QString();
}

bool ScopeCapture::WriteAndWait(const STU_SCOPE_WRITE& stuWrite)
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    // An acknowledgement left from an earlier start must not pass for this write.
    SetLastAckTag(-1);

    // Connected after the requester's own slot, so the reply has been taken in
    // when the wait ends.
    QEventLoop loop;
    connect(pManager, &ServoManageCtl::sigSendOscillWin, &loop, &QEventLoop::quit);
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_OSCILL;
    stuCmd.pWidget = m_pRequester;
    stuCmd.stuOscill.nTag = stuWrite.nTag;
    stuCmd.stuOscill.nDataFrame = 0;
    pManager->AddServoCmd(stuCmd, stuWrite.strAddr, stuWrite.nValue, FUNC_WRITE_ONE);
    // The timer also quits the loop, so the wait ends after kAckWaitMs even when no reply comes.
    QTimer::singleShot(kAckWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Succeeds only when the last acknowledged tag is this write's; a late answer that carries
    // another tag counts as failure.
    return LastAckTag() == stuWrite.nTag;
}

void ScopeCapture::QueueCommand(const QString& strId, int nTag)
{
    // A register the model lacks queues nothing; the value written is the register's own hex
    // "val".
    const QJsonObject jsonReg = MonitorRegister(m_jsonModel, strId);
    if (jsonReg.isEmpty())
        return;
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_OSCILL;
    stuCmd.pWidget = m_pRequester;
    stuCmd.stuOscill.nTag = nTag;
    ServoManageCtl::GetInstance()->AddServoCmd(stuCmd,
        jsonReg.value(QStringLiteral("addr")).toString(),
        int(HexTextToNumber(jsonReg.value(QStringLiteral("val")).toString())), FUNC_WRITE_ONE);
}

bool ScopeCapture::Launch()
{
    // Checked here because QueueCommand returns nothing when the register is missing.
    if (MonitorRegister(m_jsonModel, ScopeReg::CtrlStart).isEmpty())
        return false;
    QueueCommand(ScopeReg::CtrlStart, SCOPE_TAG_START);
    ServoManageCtl::GetInstance()->SetStreamMode(true);
    return true;
}

void ScopeCapture::Stop()
{
    // Stream mode goes off before the stop command is queued, the reverse of Launch's order.
    ServoManageCtl::GetInstance()->SetStreamMode(false);
    QueueCommand(ScopeReg::CtrlStop, SCOPE_TAG_STOP);
}

bool ScopeCapture::TakeReply(int nMode, int nTag, const QByteArray& baReply)
{
    const ServoReply stuReply = ReadServoReply(nMode, baReply);
    // Only write answers acknowledge; any other reply leaves the last tag unchanged.
    if (!stuReply.IsAnswer() || stuReply.nFunc != FUNC_WRITE_ONE)
        return false;
    SetLastAckTag(nTag);
    return true;
}

void ScopeCapture::SendDriveAnswer()
{
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_OSCILL;
    stuCmd.pWidget = m_pRequester;
    // Tagged as the start command and sent to the fixed answer address with value 0.
    stuCmd.stuOscill.nTag = SCOPE_TAG_START;
    ServoManageCtl::GetInstance()->AddServoCmd(
        stuCmd, QLatin1String(kScopeCanAnswerAddr), 0, kScopeCanRequestFunc);
}
