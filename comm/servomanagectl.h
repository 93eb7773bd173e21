#ifndef SERVOMANAGECTL_H
#define SERVOMANAGECTL_H

#include "servorecords.h"

#include <QByteArray>
#include <QCanBusFrame>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>

class QThread;
class QTimer;
class ServoCanbus;
class ServoModbus;

// The one object through which every page talks to the drive: one queue of
// requests, sent over the active link, each reply routed back by page kind.
class ServoManageCtl : public QObject
{
    Q_OBJECT
public:
    static ServoManageCtl* GetInstance();

    void SetCommMode(const QString& type);
    int GetCommMode() const;
    bool OpenServo(const QString& port, int speed, int devIndex);
    void CloseServo();
    bool IsServoOpen() const;
    int FindCanDevice();
    void SetStreamMode(bool on);
    bool IsStreamMode() const { return m_bStreamMode; }
    void SetAutoReconnect(bool on);
    void ResetCanLinkFlag();
    // Queues one request; false when nothing was queued (no link open, or a value
    // the link cannot carry: WriteRefusal of the reply check says why).
    bool AddServoCmd(const STU_SERVO_CMD& cmd, const QString& addr, int value, int func);
    // How long a request waits for its answer (sysConfig.ini ServoInfo/Timeout,
    // read at every open; 400 ms when absent or out of range).
    void SetTimeoutMs(int nMs);
    int TimeoutMs() const { return m_nTimeoutMs; }

    // Read-only views for diagnostics and tests.
    const QList<STU_SERVO_QUEUED>& PendingCmds() const { return m_listQueue; }
    const STU_SERVO_CMD& CurrentCmd() const { return m_stuCurrent; }
    ServoCanbus* CanLink() const { return m_pCanbus; }
    ServoModbus* SerialLink() const { return m_pModbus; }

    static constexpr int kTimeoutMs = 400;
    // CAN identifiers: requests, replies, and the oscilloscope's sample frames.
    static constexpr quint32 kCanRequestId = 0x008;
    static constexpr quint32 kCanReplyId = 0x009;
    static constexpr quint32 kCanSampleFirstId = 0x010;
    static constexpr quint32 kCanSampleLastId = 0x017;
    static constexpr int kTickMs = 10;

signals:
    void sigSendServoErr(bool bErr);
    void sigSendMainWin(void* pWidget, QByteArray baData);
    void sigSendOscillWin(void* pWidget, STU_OSCILL_CTL& stuOscill, QByteArray& baData);
    void sigSendParamsWin(void* pWidget, STU_PARAM_CTL& stuParam, QByteArray& baData);
    void sigSendStatusWin(void* pWidget, STU_STATUS_CTL& stuStatus, QByteArray& baData);
    void sigSendAlarmWin(void* pWidget, QByteArray& baData);
    void sigSendDebugWin(void* pWidget, STU_DUBEG_CTL& stuDubeg, QByteArray& baData);
    void sigSendData(QByteArray badata);
    // The request in flight on the serial link got no answer in time.
    void sigRequestTimedOut();

public slots:
    void OnReceServoCmd(QByteArray baData);
    void OnReceServoCmd_Can(QCanBusFrame baFrame);
    void OnCheckServoCmd();
    void CheckError(bool error);

private:
    ServoManageCtl();
    ~ServoManageCtl() override;

    bool SendServoCmd(const QByteArray& frame);
    void SendWholeQueue();
    void RouteReply(QByteArray& baData);
    void RouteReplyOf(STU_SERVO_CMD& stuCmd, QByteArray& baData);
    void EndCurrent();

    // Whether baData answers the request in flight; logs what it drops.
    bool IsAnswerToCurrent(const QByteArray& baData);
    void ReportLinkGood(bool& bArmed);

    int m_nCommMode = COMM_NONE;
    int m_nTimeoutMs = kTimeoutMs;
    STU_SERVO_CMD m_stuCurrent;
    // The frame of the request in flight, which its reply must match.
    QByteArray m_baCurrentFrame;
    // Whether the serial link has put that frame on the line.
    bool m_bOnLine = false;
    QList<STU_SERVO_QUEUED> m_listQueue;
    // Recursive: a receiver of a signal emitted during the tick may call back in.
    QRecursiveMutex m_mutex;
    ServoCanbus* m_pCanbus = nullptr;
    ServoModbus* m_pModbus = nullptr;
    QThread* m_pThread = nullptr;
    QTimer* m_pTimer = nullptr;
    // Age of the request in flight on the serial link, from the moment it was sent
    // (or its last reply in stream mode).
    QElapsedTimer m_refTime;
    bool m_bSerialReportArmed = true;
    bool m_bCanReportArmed = true;
    bool m_bStreamMode = false;
    bool m_bLastWriteOk = false;
};

#endif // SERVOMANAGECTL_H
