#ifndef SIMCANDRIVE_H
#define SIMCANDRIVE_H

#include "canadapter.h"
#include "simcore.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <random>
#include <vector>

class QTimer;

// The CAN side of the simulated drive, on a Qt CAN bus plugin reached through
// the project's adapter layer (virtualcan for the tool's tests and demos).
//
// Requests arrive with identifier 0x008 as 01 func addrHi addrLo valHi valLo 00 00.
// Replies go out with identifier 0x009, as the Modbus reply without its CRC:
//   function 3:    01 03 n data..., then zeros where the CRC would stand, at most
//                  8 bytes: one register 01 03 02 hi lo 00 00 (7 bytes, the length
//                  the tool's alarm poll takes), two registers 01 03 04 d0 d1 d2 d3 00.
//                  More than two registers do not fit a frame: exception 3.
//   function 6:    the request echoed, 8 bytes.
//   function 16:   01 10 addrHi addrLo 00 count 00 00. Only 16 bits travel: at the
//                  first register of a 32-bit value the drive stores the value
//                  widened to 32 bits (sign-extended for a signed type), anywhere
//                  else it stores the one register.
//   function 0x65: the request echoed (the tool's answer to the drive's ask).
//   refused:       01 func|0x80 code, 3 bytes (code 2 also for --exception registers).
// Every reply waits the turnaround (or a --jitter draw), every --late-every-th
// reply --late-ms more.
// While a capture runs: the drive first asks on 0x010 with 01 65 01 01 00 00 00 00
// (again every 500 ms) until the tool answers with function 0x65 at address 0x0102;
// then sample sets follow, one frame each, identifiers 0x010 to 0x017 in turn
// (sample n on 0x010 + n mod 8), all four channel slots at fixed offsets, 8 bytes.
class SimCanDrive : public QObject
{
    Q_OBJECT
public:
    SimCanDrive(const SimRegisters& regs, const SimOptions& opts, QObject* parent = nullptr);
    ~SimCanDrive() override;

    // Joins the bus: strBackend "virtualcan" or "socketcan", strServer the
    // virtualcan server ("tcp://HOST:PORT", empty for the plugin's default),
    // strChannel the interface ("can0", "can1", ...).
    bool Open(const QString& strBackend, const QString& strServer, const QString& strChannel,
        QString* pStrError);

    SimCore* Core() const { return m_pCore; }
    SimCounters Stats() const
    {
        SimCounters stats = m_stats;
        stats.nExceptions = m_pCore->InjectedExceptions();
        stats.nWrites = m_pCore->WritesDone();
        return stats;
    }

    static constexpr quint32 kRequestId = 0x008;
    static constexpr quint32 kReplyId = 0x009;
    static constexpr quint32 kSampleId = 0x010; // to 0x017
    static constexpr quint16 kAnswerAddr = 0x0102;

private slots:
    void OnFrameReceived(const QCanBusFrame& frame);
    void OnStreamStarted();
    void OnStreamStopped();
    void OnStreamTick();
    void OnAskTick();
    void OnDrain();

private:
    void Handle(const QByteArray& baData);
    QByteArray Refusal(int nFunc, int nCode) const;
    void Reply(const QByteArray& baReply);
    void Send(quint32 nId, const QByteArray& baData, qint64 nDelayNs);
    qint64 FrameNs(int nBytes) const;

    SimCore* m_pCore = nullptr;
    SimOptions m_opts;
    std::mt19937 m_rng;
    SimCounters m_stats;

    std::unique_ptr<CanAdapter> m_pAdapter;
    quint32 m_nDevIndex = 0;

    struct OutFrame
    {
        quint32 nId = 0;
        QByteArray baData;
        qint64 nNotBeforeNs = 0;
    };
    QList<OutFrame> m_listOut;
    QTimer* m_pDrain = nullptr;
    qint64 m_nBusFreeNs = 0; // when the bus has carried every frame handed to it

    bool m_bAwaitAnswer = false; // a capture waits for the tool's 0x65 answer
    QTimer* m_pAskTimer = nullptr;
};

#endif // SIMCANDRIVE_H
