#ifndef SERVOMODBUS_H
#define SERVOMODBUS_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>

class QSerialPort;
class QTimer;

// The serial (Modbus RTU) link. Lives in the manager's worker thread; the
// manager reaches its slots only through queued signals.
//
// Outside stream mode the link is a Modbus RTU master: it hands on only a
// reply that answers the request in flight (checked by the reply check), drops
// its own request when the line echoes it back (two-wire RS-485 adapters),
// discards whatever arrives while nothing is in flight, waits out a guard after
// a time-out so that a late reply is never taken for the next request's, and
// leaves the standard's 3.5-character silence before every request.
class ServoModbus : public QObject
{
    Q_OBJECT
public:
    explicit ServoModbus(QObject* parent = nullptr);
    ~ServoModbus() override;

    // Called from the GUI thread; the open itself runs on the worker thread.
    bool OpenPort(const QString& strPort, int nBaud);
    void RequestClose();
    bool IsPortOpen() const;
    // The port of the last successful open.
    QString PortName() const;
    void SetAutoReconnect(bool bOn);
    // Stream mode: every chunk is handed on at once, unassembled.
    void SetStreamMode(bool bOn);
    // How long bytes are discarded after a time-out (normally the time-out itself).
    void SetGuardMs(int nMs);
    // Whether the line has been seen echoing the requests (this connection).
    bool IsEchoLine() const { return m_bEchoLine; }

    // The silence a master leaves between frames: 3.5 characters of 11 bits up
    // to 19200 bit/s, 1.75 ms above.
    static qint64 SilenceNs(int nBaud);
    // Line time of n bytes at 10 bits each.
    static qint64 LineNs(int nBaud, int nBytes);

signals:
    void sigReceiveData(QByteArray cmd);
    void sigStartTimer();
    void sigStopTimer();
    void sigError(bool error);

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
    bool DoOpen(const QString& strPort, int nBaud);
    void TrySendHeld();

private:
    void ClosePortNow();
    void TakeReplies();
    void SetPortOpenFlag(bool bOpen);
    void WriteFrame(const QByteArray& baCmd);
    qint64 NowNs() const { return m_clock.nsecsElapsed(); }

    QString m_strPort;
    int m_nBaud = 0;
    QSerialPort* m_pPort = nullptr;
    QTimer* m_pReadTimer = nullptr;
    QTimer* m_pWatchTimer = nullptr;
    QTimer* m_pSendTimer = nullptr;
    std::atomic<bool> m_bAutoReconnect { false };
    std::atomic<bool> m_bStreamMode { false };
    std::atomic<int> m_nGuardMs { 400 };
    std::atomic<bool> m_bEchoLine { false };
    // opened (the user wants the link) and whether the port is open, changed
    // together so that a close request never loses against a reopen by the watch.
    mutable std::mutex m_stateMutex;
    bool m_bOpened = false;
    bool m_bPortOpen = false;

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
