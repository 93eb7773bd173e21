#ifndef SCOPECAPTURE_H
#define SCOPECAPTURE_H

// The capture side of the oscilloscope without widgets: what a start programs
// into the drive (channel layout, mask, the acknowledged register writes and
// their tags), the start and stop commands and the manager's stream mode.

#include "scopestream.h"

#include <QJsonArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

// One acknowledged write of a start: control register strId at strAddr.
struct STU_SCOPE_WRITE
{
    QString strId;
    QString strAddr;
    int nValue = 0;
    int nTag = 0;
    QString strFailure; // the warning when the drive does not acknowledge it
};

// What a start programs for the page's choices.
struct STU_SCOPE_PLAN
{
    ScopeChannels aChannels;
    int nMask = 0;
    int nSampleBytes = 0; // one serial payload: the widths of the enabled channels
    // RENABLE, RPERIOD, then RCHANNELk of each enabled channel; a register the
    // section does not name is left out.
    QList<STU_SCOPE_WRITE> listWrites;
};

// Works out a start from the section, the ticked channels, the signal chosen
// for each channel (its index in the channel list) and the period.
STU_SCOPE_PLAN PlanScopeCapture(const QJsonArray& jsonModel, const std::array<bool, 4>& abEnabled,
    const std::array<int, 4>& anIndex, int nPeriod);

// Runs the capture sequence through the servo manager on behalf of a
// requester (the page: replies come back to it and it hands the write
// answers to TakeReply).
class ScopeCapture : public QObject
{
    Q_OBJECT
public:
    explicit ScopeCapture(void* pRequester, QObject* parent = nullptr);

    void SetModel(const QJsonArray& jsonModel) { m_jsonModel = jsonModel; }
    const QJsonArray& Model() const { return m_jsonModel; }

    // Checks the choices and the link, then writes the plan's registers one at
    // a time, each waiting up to kAckWaitMs for its acknowledgement (the event
    // loop runs without user input meanwhile). Empty on success, else the
    // warning to show; writes already made stay made.
    QString Program(
        const std::array<bool, 4>& abEnabled, const std::array<int, 4>& anIndex, int nPeriod);
    // After a successful Program: queues the start command and switches the
    // manager's stream mode on, when the section has RCTRLSTART; false without.
    bool Launch();
    // Switches the stream mode off and queues the stop command (when named).
    void Stop();

    // A reply to one of the requester's requests other than the stream: a
    // write answer, read through the reply check, acknowledges its tag.
    bool TakeReply(int nMode, int nTag, const QByteArray& baReply);
    // The tool's answer to the drive's 0x65 request on CAN.
    void SendDriveAnswer();

    int LastAckTag() const;
    const ScopeChannels& Channels() const { return m_plan.aChannels; }
    int ChannelMask() const { return m_plan.nMask; }
    int SampleBytes() const { return m_plan.nSampleBytes; }
    int Period() const { return m_nPeriod; }

    static constexpr int kAckWaitMs = 600;

private:
    bool WriteAndWait(const STU_SCOPE_WRITE& stuWrite);
    void QueueCommand(const QString& strId, int nTag);
    void SetLastAckTag(int nTag);

    void* m_pRequester;
    QJsonArray m_jsonModel;
    STU_SCOPE_PLAN m_plan;
    int m_nPeriod = 10;
    mutable QMutex m_mutexTag;
    int m_nLastAckTag = 7;
};

#endif // SCOPECAPTURE_H
