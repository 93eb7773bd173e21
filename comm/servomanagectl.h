#ifndef SERVOMANAGECTL_H
#define SERVOMANAGECTL_H

#include "serialline.h"
#include "servocanbus.h"
#include "servorecords.h"

#include <QByteArray>
#include <QCanBusFrame>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>

#include <memory>

class QThread;
class QTimer;
class ServoLink;
class ServoModbus;
class TrafficLogger;

// The one object through which every page talks to the drive: one queue of
// requests, sent over the active link, each reply routed back by page kind.
//
// The manager holds the active link through the ServoLink interface; it owns
// a serial link (in its worker thread) and a CAN link, and SetCommMode picks
// one. SetLink puts another link in place of the built-in one of its kind.
class ServoManageCtl : public QObject
{
    Q_OBJECT
public:
    static ServoManageCtl* GetInstance();

    void SetCommMode(const QString& type);
    int GetCommMode() const;
    // Opens the active link and returns once it is open or has failed (the
    // event loop runs meanwhile, without user input); LastError says why it failed.
    bool OpenServo(const QString& port, int speed, int devIndex);
    // The same, first making stuLine the serial line's station and framing.
    bool OpenServo(const QString& port, int speed, int devIndex, const STU_SERIAL_LINE& stuLine);
    void CloseServo();
    bool IsServoOpen() const;
    int FindCanDevice();
    void SetStreamMode(bool on);
    bool IsStreamMode() const { return m_bStreamMode; }
    void SetAutoReconnect(bool on);
    void ResetCanLinkFlag();
    // Queues one request; false when nothing was queued (no link open, or a value
    // the link cannot carry): LastError says why.
    bool AddServoCmd(const STU_SERVO_CMD& cmd, const QString& addr, int value, int func);
    // The station every serial request goes to and the line's framing. The
    // station applies to requests queued from now on, the framing at the next
    // open. Default: station 1, 8N1. CAN keeps its fixed identifiers.
    void SetSerialLine(const STU_SERIAL_LINE& stuLine);
    const STU_SERIAL_LINE& SerialLine() const { return m_stuSerialLine; }
    // The most registers one read request may ask for on the active link
    // (sysConfig.ini ServoInfo/MaxBlock, read at every open, 1 to 125, default
    // 125; a CAN reply frame carries two registers at most). 1: values are read
    // one at a time.
    int MaxReadBlock() const;
    // A block read (registers nCount from strAddr) that the drive refused or left
    // unanswered on this connection: it is read one value at a time until the
    // next open.
    void NoteBlockRefused(const QString& strAddr, int nCount);
    bool IsBlockRefused(const QString& strAddr, int nCount) const;
    // How long a request waits for its answer (sysConfig.ini ServoInfo/Timeout,
    // read at every open; 400 ms when absent or out of range).
    void SetTimeoutMs(int nMs);
    int TimeoutMs() const { return m_nTimeoutMs; }
    // Why the last open failed or the last request was refused, in words.
    QString LastError() const { return m_strLastError; }

    // Puts pLink in place of the built-in link of its kind and makes it the
    // active link (the link type becomes pLink->CommMode()). The manager does
    // not own it; a destroyed link gives way to the built-in one again, and
    // SetLink(nullptr) brings back both built-in links.
    void SetLink(ServoLink* pLink);
    // The active link (null while no link type is chosen).
    ServoLink* Link() const { return m_pLink; }

    // Records every link's traffic in strPath from now on (empty: stop); false
    // with LastError when the file cannot be written.
    bool SetTrafficLog(const QString& strPath);

    // Read-only views for diagnostics and tests.
    const QList<STU_SERVO_QUEUED>& PendingCmds() const { return m_listQueue; }
    const STU_SERVO_CMD& CurrentCmd() const { return m_stuCurrent; }
    // The built-in links.
    ServoCanbus* CanLink() const { return m_pCanbus; }
    ServoModbus* SerialLink() const { return m_pModbus; }

    static constexpr int kTimeoutMs = 400;
    // CAN identifiers: requests, replies, and the oscilloscope's sample frames.
    static constexpr quint32 kCanRequestId = ServoCanbus::kRequestId;
    static constexpr quint32 kCanReplyId = ServoCanbus::kReplyId;
    static constexpr quint32 kCanSampleFirstId = ServoCanbus::kSampleFirstId;
    static constexpr quint32 kCanSampleLastId = ServoCanbus::kSampleLastId;
    // Shortest sample frame taken outside stream mode.
    static constexpr int kMinSampleLength = 7;
    // The longest OpenServo waits for a link that opens in the background.
    static constexpr int kOpenWaitMs = 10000;

signals:
    void sigSendServoErr(bool bErr);
    void sigSendMainWin(void* pWidget, QByteArray baData);
    void sigSendOscillWin(void* pWidget, STU_OSCILL_CTL& stuOscill, QByteArray& baData);
    void sigSendParamsWin(void* pWidget, STU_PARAM_CTL& stuParam, QByteArray& baData);
    void sigSendStatusWin(void* pWidget, STU_STATUS_CTL& stuStatus, QByteArray& baData);
    void sigSendAlarmWin(void* pWidget, QByteArray& baData);
    void sigSendDebugWin(void* pWidget, STU_DUBEG_CTL& stuDubeg, QByteArray& baData);
    // Every frame handed to the active link, as it is handed over.
    void sigSendData(QByteArray badata);
    // The request in flight got no answer in time.
    void sigRequestTimedOut();
    // The active link opened, closed or is opening (ServoLink::State).
    void sigLinkStateChanged(int nState);

public slots:
    // A reply from the serial link (or a stream chunk).
    void OnReceServoCmd(QByteArray baData);
    // A frame from the CAN link.
    void OnReceServoCmd_Can(QCanBusFrame baFrame);
    // Sends the next request when none is in flight, and ends the one in flight
    // when its time is up. Runs when a request is queued, when one ends, and when
    // the time of the one in flight is up: no timer runs while nothing is in flight.
    void OnCheckServoCmd();
    // The link's report on the frame last handed to it (true: on the line).
    void CheckError(bool error);

private slots:
    void OnLinkReceived(QByteArray baData, int nPacket);
    void OnLinkState(int nState);

private:
    ServoManageCtl();
    ~ServoManageCtl() override;

    void ActivateLink(ServoLink* pLink);
    ServoLink* BuiltInLink(int nCommMode) const;
    bool SendServoCmd(const QByteArray& frame);
    void SendWholeQueue();
    // Runs OnCheckServoCmd once control is back in the event loop.
    void ScheduleCheck();
    // Wakes OnCheckServoCmd when the request in flight runs out of time.
    void ArmTimeout();
    void RouteReplyOf(STU_SERVO_CMD& stuCmd, QByteArray& baData);
    // Stream mode replies and sample frames: to the request in flight, which stays.
    void RouteToCurrent(QByteArray& baData, bool bSample);
    void EndCurrent();
    void TimeOutCurrent();
    void Refuse(const QString& strWhy);
    void Note(const QString& strText);

    // Whether baData answers the request in flight; logs what it drops.
    bool IsAnswerToCurrent(const QByteArray& baData);
    // The link report flag of the active link's kind.
    bool& ReportArmed();
    void ReportLinkGood();

    int m_nCommMode = COMM_NONE;
    int m_nTimeoutMs = kTimeoutMs;
    STU_SERIAL_LINE m_stuSerialLine;
    STU_SERVO_CMD m_stuCurrent;
    // The frame of the request in flight, which its reply must match.
    QByteArray m_baCurrentFrame;
    // Whether the link has put that frame on the line.
    bool m_bOnLine = false;
    QList<STU_SERVO_QUEUED> m_listQueue;
    // Recursive: a receiver of a signal emitted during the tick may call back in.
    QRecursiveMutex m_mutex;
    ServoCanbus* m_pCanbus = nullptr;
    ServoModbus* m_pModbus = nullptr;
    // Links put in place of the built-in ones, by link type.
    QPointer<ServoLink> m_apInjected[2];
    ServoLink* m_pLink = nullptr;
    QThread* m_pThread = nullptr;
    // Single shot: the time-out of the request in flight.
    QTimer* m_pTimer = nullptr;
    bool m_bCheckScheduled = false;
    int m_nMaxBlock = 125;
    // Block reads refused on this connection (address << 16 | count).
    QSet<quint32> m_setRefusedBlocks;
    // Age of the request in flight, from the moment it was on the line (or
    // handed over, or its last reply in stream mode).
    QElapsedTimer m_refTime;
    bool m_bSerialReportArmed = true;
    bool m_bCanReportArmed = true;
    bool m_bStreamMode = false;
    // OpenServo is waiting for the link to open.
    bool m_bOpening = false;
    bool m_bLastWriteOk = false;
    QString m_strLastError;
    std::shared_ptr<TrafficLogger> m_pTrafficLog;
};

#endif // SERVOMANAGECTL_H
