#ifndef SIMDRIVE_H
#define SIMDRIVE_H

#include "simcore.h"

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

// The serial link of the simulated drive: answers Modbus RTU (slave 1, functions
// 3, 6, 16) from the registers of a description file, streams oscilloscope
// samples and receives firmware with YMODEM after the boot-loader switch.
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

    SimCore* Core() const { return m_pCore; }
    SimRegisters& Registers() { return m_pCore->Registers(); }
    bool IsStreaming() const { return m_pCore->IsStreaming(); }
    bool InBootLoader() const { return m_eBoot != BootOff; }

    using Counters = SimCounters;
    const Counters& Stats() const { return m_stats; }

signals:
    void sigFileReceived(const QString& strPath);

private slots:
    void OnReadable();
    void OnDrain();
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

    // YMODEM receiver
    void EnterBoot();
    void LeaveBoot(bool bOk);
    void BootFeed();
    void BootSend(char c);

    SimCore* m_pCore = nullptr;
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

#endif // SIMDRIVE_H
