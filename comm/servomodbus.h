#ifndef SERVOMODBUS_H
#define SERVOMODBUS_H

#include "servolink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QString>
#include <atomic>
#include <mutex>

class QTimer;

// The serial (Modbus RTU) link. Lives in the manager's worker thread, which
// owns the port: the open runs there and its outcome is published with
// sigStateChanged, so the GUI thread never waits for it.
//
// Outside stream mode the link is a Modbus RTU master: it hands on only a
// reply that answers the request in flight (checked by the reply check), drops
// its own request when the line echoes it back (two-wire RS-485 adapters),
// discards whatever arrives while nothing is in flight, waits out a guard after
// a time-out so that a late reply is never taken for the next request's, and
// leaves the standard's 3.5-character silence before every request.
class ServoModbus : public ServoLink
{
    Q_OBJECT
public:
    explicit ServoModbus(QObject* parent = nullptr);
    ~ServoModbus() override;

    // ServoLink. Open starts the open on the worker thread (nDevIndex unused).
    int CommMode() const override;
    bool Open(const QString& strPort, int nSpeed, int nDevIndex) override;
    void Close() override { RequestClose(); }
    void Send(const QByteArray& baFrame) override;
    void SetStreamMode(bool bOn) override;
    void SetAutoReconnect(bool bOn) override;
    // How long bytes are discarded after a time-out (normally the time-out itself).
    void SetGuardMs(int nMs) override;
    void RequestTimedOut() override;
    void SetSerialLine(const STU_SERIAL_LINE& stuLine) override;
    // The port of the last successful open.
    QString PortName() const override;

    // Starts opening the port; the link is Opening until the worker has tried.
    // False only when the port cannot be asked for (no name).
    bool OpenPort(const QString& strPort, int nBaud);
    void RequestClose();
    bool IsPortOpen() const { return IsOpen(); }
    // Whether the line has been seen echoing the requests (this connection).
    bool IsEchoLine() const { return m_bEchoLine; }

    // The silence a master leaves between frames: 3.5 characters of 11 bits up
    // to 19200 bit/s, 1.75 ms above.
    static qint64 SilenceNs(int nBaud);
    // Line time of n bytes at 10 bits each.
    static qint64 LineNs(int nBaud, int nBytes);
    // Whether the port watch reopens a port that reports this error.
    static bool IsReopenError(QSerialPort::SerialPortError eError);

signals:
    // The same as sigReceived (Reply) and sigWritten(true), under their old names.
    void sigReceiveData(QByteArray cmd);
    void sigError(bool error);
    void sigStartTimer();
    void sigStopTimer();

public slots:
    void StartWork();
    void StartTimer();
    void StopTimer();
    void ModbusSend(QByteArray baCmd);
    void OnTimerWork();
    void onSerialPluckOut();
    // The manager gave up on the request in flight.
    void OnRequestTimedOut();

private slots:
    void TrySendHeld();

private:
    // Worker thread: opens strPort for the open request nSeq; publishes the
    // outcome unless a later open or close has overtaken it.
    void DoOpen(quint64 nSeq, const QString& strPort, int nBaud);
    bool OpenPortNow(const QString& strPort, int nBaud);
    void ClosePortNow();
    void TakeReplies();
    void WriteFrame(const QByteArray& baCmd);
    void HandOn(const QByteArray& baData);
    qint64 NowNs() const { return m_clock.nsecsElapsed(); }
    // Runs f on the worker thread (at once when already there or when it is not running).
    template <typename F> void OnWorker(F f);

    QString m_strPort;
    int m_nBaud = 0;
    // Framing for the next open (parity, stop bits), set from any thread.
    std::atomic<int> m_nParity { PARITY_NONE };
    std::atomic<int> m_nStopBits { 1 };
    QSerialPort* m_pPort = nullptr;
    QTimer* m_pReadTimer = nullptr;
    QTimer* m_pWatchTimer = nullptr;
    QTimer* m_pSendTimer = nullptr;
    std::atomic<bool> m_bAutoReconnect { false };
    std::atomic<bool> m_bStreamMode { false };
    std::atomic<int> m_nGuardMs { 400 };
    std::atomic<bool> m_bEchoLine { false };
    // opened (the user wants the link), the number of the latest open or close
    // request, and the published state change together, so that a close request
    // never loses against an open still running or a reopen by the watch.
    mutable std::mutex m_stateMutex;
    bool m_bOpened = false;
    quint64 m_nRequestSeq = 0;

    // Worker thread only: bytes of the reply in flight, the request they answer
    // (empty when none is waiting), whether its echo has been dropped, the frame
    // waiting for the line to be quiet, and the line's timing.
    QByteArray m_baPending;
    QByteArray m_baRequest;
    bool m_bEchoDropped = false;
    QByteArray m_baHeld;
    QElapsedTimer m_clock;
    qint64 m_nLastRxNs = -1;
    qint64 m_nTxEndNs = -1;
    qint64 m_nGuardEndNs = -1;
    qint64 m_nHeldSinceNs = 0;
};

#endif // SERVOMODBUS_H
