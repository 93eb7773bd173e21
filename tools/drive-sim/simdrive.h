#ifndef SIMDRIVE_H
#define SIMDRIVE_H

#include "simregisters.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <random>

class QSerialPort;
class QSocketNotifier;
class QTimer;

// How the simulated drive behaves on the line.
struct SimOptions
{
    int nBaud = 115200;
    bool bPace = false; // send bytes no faster than the line speed would
    int nTurnaroundMs = 0; // the drive's reaction time before a reply
    double dDrop = 0.0; // probability of withholding a reply
    double dCorrupt = 0.0; // probability of flipping one bit of a reply
    bool bSplit = false; // each reply in two writes with a pause
    int nSplitPauseMs = 50;
    double dNoise = 0.0; // probability of stray bytes after a reply
    quint32 nSeed = 1;
    int nAlarm = 0; // alarm code raised at start
    int nAlarmEverySec = 0; // raise another alarm of the table on a timer
    QString strFirmwareDir = QStringLiteral(".");
    bool bMoveStatus = true; // status registers change over time
};

// A drive that answers Modbus RTU (slave 1, functions 3, 6, 16) from the registers
// of a description file, streams oscilloscope samples and receives firmware
// with YMODEM after the boot-loader switch.
class SimDrive : public QObject
{
    Q_OBJECT
public:
    SimDrive(const SimRegisters& regs, const SimOptions& opts, QObject* parent = nullptr);
    ~SimDrive() override;

    // Serves the master end of a pseudo-terminal (the drive keeps the slave end
    // open too, so that the tool may close and reopen it).
    bool ServePty(QString* pStrSlavePath, QString* pStrError);
    // Serves a real serial port.
    bool ServePort(const QString& strPort, QString* pStrError);

    SimRegisters& Registers() { return m_regs; }
    bool IsStreaming() const { return m_bStreaming; }
    bool InBootLoader() const { return m_eBoot != BootOff; }

    // Counters for tests and the fault-injection suites.
    struct Counters
    {
        int nRequests = 0;
        int nReplies = 0;
        int nDropped = 0;
        int nCorrupted = 0;
        int nSplit = 0;
        int nNoise = 0;
        int nBadCrc = 0;
        int nSampleSets = 0;
        int nFilesReceived = 0;
    };
    const Counters& Stats() const { return m_stats; }

signals:
    void sigFileReceived(const QString& strPath);

private slots:
    void OnReadable();
    void OnDrain();
    void OnStatusTick();
    void OnAlarmTick();
    void OnStreamTick();
    void OnBootTick();

private:
    void Feed(const QByteArray& baData);
    void ParseRequests();
    void Handle(const QByteArray& baFrame);
    QByteArray Exception(int nFunc, int nCode) const;
    void Reply(const QByteArray& baReply, int nRequestLen);
    void Enqueue(const QByteArray& baData, qint64 nDelayNs);
    void WriteRaw(const QByteArray& baData);
    qint64 LineNs(int nBytes) const;
    void OnWrite(quint16 nAddr, quint16 nValue);
    void RaiseAlarm(quint16 nCode);
    void StartStream();
    void StopStream();
    QByteArray BuildSampleFrame(qint64 nSample) const;
    // YMODEM receiver
    void EnterBoot();
    void LeaveBoot(bool bOk);
    void BootFeed();
    void BootSend(char c);

    SimRegisters m_regs;
    SimOptions m_opts;
    std::mt19937 m_rng;
    Counters m_stats;

    int m_nMaster = -1;
    int m_nSlave = -1;
    QSocketNotifier* m_pNotifier = nullptr;
    QSerialPort* m_pPort = nullptr;

    QByteArray m_baIn;
    QElapsedTimer m_clock;
    qint64 m_nLastInNs = 0;

    struct OutItem
    {
        QByteArray baData;
        qint64 nNotBeforeNs = 0;
    };
    QList<OutItem> m_listOut;
    qint64 m_nLineFreeNs = 0; // when the paced line has sent everything handed to it
    double m_dCredit = 0.0;
    qint64 m_nCreditNs = 0;
    QTimer* m_pDrain = nullptr;

    QTimer* m_pStatusTimer = nullptr;
    QTimer* m_pAlarmTimer = nullptr;
    qint64 m_nStatusStep = 0;

    // Oscilloscope stream
    QTimer* m_pStreamTimer = nullptr;
    bool m_bStreaming = false;
    qint64 m_nStreamStartNs = 0;
    qint64 m_nNextSample = 0;
    int m_anChannel[4] = { -1, -1, -1, -1 }; // index into the channel list, -1 off
    bool m_ab32[4] = { false, false, false, false };

    // Boot loader (YMODEM receiver)
    enum BootState
    {
        BootOff,
        BootWaitHeader,
        BootData,
        BootWaitEnd,
    };
    BootState m_eBoot = BootOff;
    QTimer* m_pBootTimer = nullptr;
    qint64 m_nBootActivityNs = 0;
    qint64 m_nLastCNs = 0;
    int m_nExpectBlock = 1;
    qint64 m_nFileSize = 0;
    qint64 m_nFileWritten = 0;
    QFile m_file;
    QString m_strFilePath;
};

// CRC-16/XMODEM (polynomial 0x1021, initial 0) over YMODEM block data.
quint16 SimCrc16Xmodem(const QByteArray& baData);

#endif // SIMDRIVE_H
