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
// manager reaches its slots only through queued signals. Outside stream mode it
// hands on each reply whole: the length follows from the reply header, or the
// line going quiet when the header does not tell.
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
    void SetAutoReconnect(bool bOn);
    // Stream mode: every chunk is handed on at once, unassembled.
    void SetStreamMode(bool bOn);

    // Quiet time after which an unframed reply is handed on (3.5 characters,
    // at least 20 ms for USB adapters' latency).
    static int QuietTimeMs(int nBaud);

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

private slots:
    bool DoOpen(const QString& strPort, int nBaud);
    void OnQuiet();

private:
    void ClosePortNow();
    void TakeReplies();
    void EmitChunk(int nLen);
    void SetPortOpenFlag(bool bOpen);

    QString m_strPort;
    int m_nBaud = 0;
    QSerialPort* m_pPort = nullptr;
    QTimer* m_pReadTimer = nullptr;
    QTimer* m_pWatchTimer = nullptr;
    QTimer* m_pQuietTimer = nullptr;
    std::atomic<bool> m_bAutoReconnect { false };
    std::atomic<bool> m_bStreamMode { false };
    // opened (the user wants the link) and whether the port is open, changed
    // together so that a close request never loses against a reopen by the watch.
    mutable std::mutex m_stateMutex;
    bool m_bOpened = false;
    bool m_bPortOpen = false;

    // Reply assembly (worker thread only): bytes of the reply in flight and the
    // request they answer (empty when no request is waiting for its reply).
    QByteArray m_baPending;
    QByteArray m_baRequest;
};

#endif // SERVOMODBUS_H
