#ifndef BUSSCAN_H
#define BUSSCAN_H

#include "serialline.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class QSerialPort;
class QTimer;

// One drive that answered the search.
struct STU_BUS_DRIVE
{
    int nBaud = 0;
    STU_SERIAL_LINE stuLine; // the station it answered at, and the framing
    // The register's value, or the drive's exception (it is there, but refused).
    quint16 nValue = 0;
    int nException = 0;
};
Q_DECLARE_METATYPE(STU_BUS_DRIVE)

// Searches one serial port for drives: for every speed and framing, asks each
// station in turn for one register with a short time-out, and reports every
// drive that answers (an exception counts: the drive is there). Runs on the
// thread that owns it, on the event loop, with a port of its own: the servo
// manager's link must not hold the port meanwhile.
class BusScanner : public QObject
{
    Q_OBJECT
public:
    explicit BusScanner(QObject* parent = nullptr);
    ~BusScanner() override;

    void SetPort(const QString& strPort) { m_strPort = strPort; }
    void SetSpeeds(const QList<int>& listSpeeds) { m_listSpeeds = listSpeeds; }
    // Framings to try (their stations are not used).
    void SetFramings(const QList<STU_SERIAL_LINE>& listFramings) { m_listFramings = listFramings; }
    // The register asked (hexadecimal text of the description file).
    void SetRegister(const QString& strAddr) { m_strAddr = strAddr; }
    void SetStations(int nFirst, int nLast);
    // How long a station has to answer beyond the time its request and answer
    // take on the line.
    void SetTimeoutMs(int nMs) { m_nTimeoutMs = qMax(1, nMs); }
    int TimeoutMs() const { return m_nTimeoutMs; }

    // Number of requests a whole search sends.
    int RequestCount() const;
    // The longest one request at nBaud may take: on the line and the time-out.
    int RequestMs(int nBaud) const;
    // The longest the whole search takes (every station silent): each request
    // its RequestMs and 3 ms for the event loop.
    qint64 ExpectedMs() const;

    // Starts the search; false (LastError says why) when there is nothing to
    // search or the port cannot be opened.
    bool Start();
    // Stops at once; sigFinished(true) follows.
    void Cancel();
    bool IsRunning() const { return m_bRunning; }
    QString LastError() const { return m_strError; }

    static constexpr int kDefaultTimeoutMs = 50;

signals:
    void sigFound(STU_BUS_DRIVE stuDrive);
    // Requests done of the whole search.
    void sigProgress(int nDone, int nTotal);
    void sigFinished(bool bCancelled);

private slots:
    void OnReadyRead();
    void OnTimeout();

private:
    bool OpenAt(int nCombo);
    void SendNext();
    // On to the next station (after an answer: the silence first).
    void Advance(bool bAnswered);
    void Finish(bool bCancelled);
    void Fail(const QString& strWhy);

    QString m_strPort;
    QList<int> m_listSpeeds;
    QList<STU_SERIAL_LINE> m_listFramings;
    QString m_strAddr;
    int m_nFirst = kMinStation;
    int m_nLast = kMaxStation;
    int m_nTimeoutMs = kDefaultTimeoutMs;

    QSerialPort* m_pPort = nullptr;
    QTimer* m_pTimer = nullptr; // the answer's time-out
    QTimer* m_pGapTimer = nullptr; // the silence before the next request
    bool m_bRunning = false;
    int m_nCombo = 0; // speed index * framings + framing index
    int m_nStation = 0;
    int m_nDone = 0;
    QByteArray m_baRequest;
    QByteArray m_baIn;
    QString m_strError;
};

#endif // BUSSCAN_H
