#ifndef SERVOLINK_H
#define SERVOLINK_H

#include "serialline.h"
#include "trafficlogger.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// One connection to the drive as the servo manager sees it: opened and closed,
// handed request frames, and delivering what the drive sends back. The serial
// link (ServoModbus) and the CAN link (ServoCanbus) stand behind it; tests put
// a link of their own in its place (ServoManageCtl::SetLink).
//
// Opening may finish later than Open returns (a port opened on a worker thread,
// a CAN bus reached over the network): the link then is Opening and reports the
// outcome with sigStateChanged. Signals may come from another thread; the
// manager takes them queued.
class ServoLink : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        Closed,
        Opening,
        Opened,
    };
    Q_ENUM(State)

    // What a received unit is: the answer to a request (or, in stream mode, a
    // piece of the capture stream), or a CAN sample frame.
    enum Packet
    {
        Reply,
        Sample,
    };
    Q_ENUM(Packet)

    explicit ServoLink(QObject* parent = nullptr);
    ~ServoLink() override;

    // COMM_MODBUS or COMM_CANBUS: how requests are framed and replies checked.
    virtual int CommMode() const = 0;
    // Starts opening: a serial port by name at nSpeed bit/s, or CAN adapter
    // nDevIndex at nSpeed kbit/s. False when the open failed at once (LastError
    // says why); otherwise the link is open, or opening.
    virtual bool Open(const QString& strPort, int nSpeed, int nDevIndex) = 0;
    virtual void Close() = 0;
    // Hands one request frame to the link; sigWritten tells when it is on the line.
    virtual void Send(const QByteArray& baFrame) = 0;

    // Stream mode (oscilloscope capture): everything is sent and handed on as it comes.
    virtual void SetStreamMode(bool bOn) { Q_UNUSED(bOn) }
    // Whether the link may reopen itself after a port error.
    virtual void SetAutoReconnect(bool bOn) { Q_UNUSED(bOn) }
    // How long a link that can hear late answers discards bytes after a time-out.
    virtual void SetGuardMs(int nMs) { Q_UNUSED(nMs) }
    // The manager gave up on the request in flight.
    virtual void RequestTimedOut() { }
    // The serial line's framing (parity, stop bits) for the next open; the station
    // travels in the request frames. Links without a serial line ignore it.
    virtual void SetSerialLine(const STU_SERIAL_LINE& stuLine) { Q_UNUSED(stuLine) }
    // Adapters the link could open (CAN); 0 where there is nothing to count.
    virtual int CountDevices() { return 0; }
    // The port of the last successful open, where the link has one.
    virtual QString PortName() const { return QString(); }

    State GetState() const { return State(m_nState.load()); }
    bool IsOpen() const { return GetState() == Opened; }
    // Why the last open or write failed, in words (empty when nothing failed).
    QString LastError() const;

    // Records the link's traffic there from now on (null: no record).
    void SetTrafficLogger(std::shared_ptr<TrafficLogger> pLogger);

signals:
    // One received unit (Packet): a serial reply frame or stream chunk, or a CAN data field.
    void sigReceived(QByteArray baData, int nPacket);
    // A frame handed to Send is on the line (true), or was refused (false).
    void sigWritten(bool bOk);
    void sigStateChanged(int nState);
    // Something went wrong on the link; the same text as LastError.
    void sigLinkError(QString strError);

protected:
    // Sets the state and emits sigStateChanged when it changed.
    void SetState(State eState);
    // The two halves of SetState, for a link that decides its state under a
    // lock of its own and emits after releasing it: StoreState returns whether
    // the state changed, PublishState emits the current one.
    bool StoreState(State eState) { return m_nState.exchange(eState) != eState; }
    void PublishState() { emit sigStateChanged(GetState()); }
    void SetLastError(const QString& strError);
    void ClearLastError();
    void LogTraffic(TrafficLogger::Direction eDir, const QByteArray& baData, qint64 nCanId = -1);
    void LogNote(const QString& strText);

private:
    // The record, or null (cheaply, without the lock, while there is none).
    std::shared_ptr<TrafficLogger> Logger() const;

    std::atomic<int> m_nState { Closed };
    mutable std::mutex m_mutex;
    QString m_strLastError;
    std::shared_ptr<TrafficLogger> m_pLogger;
    // Checked before taking the lock: logging off costs one load per chunk.
    std::atomic<bool> m_bLogging { false };
};

#endif // SERVOLINK_H
