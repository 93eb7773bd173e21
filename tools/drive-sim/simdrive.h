#ifndef SIMDRIVE_H
#define SIMDRIVE_H

#include "simcore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <random>

class QSerialPort;
class QSocketNotifier;
class QTimer;

// The serial link of the simulated drive: a Modbus RTU slave (station 1 unless
// told otherwise, functions 3, 6 and 16; broadcast writes to station 0 carried
// out without a reply) answering from the registers of a description file; it
// streams oscilloscope samples and receives firmware with YMODEM after the
// boot-loader switch. Several stations may share the line: each is a drive with
// registers of its own that answers only its own station, and writing its
// station parameter moves it to the new station once the reply is on its way.
//
// Line framing: a real port is set to the framing and its UART enforces it. A
// pseudo-terminal carries bytes whatever both ends are set to, so the drive
// reads the settings the master gave the terminal at each request and stays
// silent when they do not match its own: stop bits, odd parity and, with
// bMatchSpeed, the speed. Linux clears the parity enable of a pseudo-terminal,
// so even parity cannot be told from none there; odd parity and the stop bits can.
//
// Framing: a request whose length its header tells (functions 3, 6, 101: 8
// bytes; 16: 9 + byte count) is taken as soon as it is complete; anything else
// ends at the 3.5-character silence of the line speed (1.75 ms above 19200
// bit/s), and is then answered with exception 01 if it is a well-formed frame
// for this slave. Bad CRC and other slaves' frames get no answer; after a bad
// CRC the rest up to the next silence is dropped.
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
    // The stations now on the line, in order.
    QList<int> Stations() const { return m_mapCores.keys(); }
    bool IsStreaming() const { return m_pCore->IsStreaming(); }
    bool InBootLoader() const { return m_eBoot != BootOff; }

    using Counters = SimCounters;
    Counters Stats() const
    {
        Counters stats = m_stats;
        stats.nExceptions = 0;
        stats.nWrites = 0;
        for (const SimCore* pCore : m_mapCores) {
            stats.nExceptions += pCore->InjectedExceptions();
            stats.nWrites += pCore->WritesDone();
        }
        return stats;
    }

signals:
    void sigFileReceived(const QString& strPath);

private slots:
    void OnReadable();
    void OnDrain();
    void OnStreamTick();
    void OnBootTick();
    void OnSilence();

private:
    void Feed(const QByteArray& baData);
    void Echo(const QByteArray& baData);
    void ParseRequests();
    void EndFrame();
    void Dispatch(const QByteArray& baFrame);
    void Handle(const QByteArray& baFrame, bool bBroadcast);
    QByteArray Exception(int nStation, int nFunc, int nCode) const;
    // Whether the master's side of a pseudo-terminal is set to this line's framing.
    bool LineMatches() const;
    // A write to the station parameter of the drive at nStation moves it.
    void MoveStation(int nStation);
    void Reply(const QByteArray& baReply, int nRequestLen);
    void Enqueue(const QByteArray& baData, qint64 nDelayNs);
    void EnqueueAt(const QByteArray& baData, qint64 nAtNs);
    void WriteRaw(const QByteArray& baData);
    qint64 LineNs(int nBytes) const;
    qint64 SilenceNs() const;

    // YMODEM receiver
    void EnterBoot();
    void LeaveBoot(bool bOk);
    void BootFeed();
    void BootSend(char c);

    // The drive last addressed (its capture and boot loader use the line).
    SimCore* m_pCore = nullptr;
    QMap<int, SimCore*> m_mapCores;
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
    bool m_bDiscard = false; // a frame failed its CRC: drop bytes until the silence
    QTimer* m_pSilence = nullptr;

    struct OutItem
    {
        QByteArray baData;
        qint64 nNotBeforeNs = 0;
    };
    QList<OutItem> m_listOut;
    QList<OutItem> m_listEcho; // the line's echo, beside the drive's own queue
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
