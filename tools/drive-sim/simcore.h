#ifndef SIMCORE_H
#define SIMCORE_H

#include "scopestream.h"
#include "simregisters.h"
#include <QByteArray>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>
#include <array>
#include <random>

class QTimer;

// How the simulated drive behaves on the line.
struct SimOptions
{
    int nBaud = 115200;
    bool bPace = false; // send bytes no faster than the line speed would
    int nTurnaroundMs = 0; // the drive's reaction time before a reply
    int nJitterMinMs = -1; // with nJitterMaxMs: each turnaround drawn from this range
    int nJitterMaxMs = -1;
    int nLateEvery = 0; // every n-th reply is held back nLateMs more (0: none)
    int nLateMs = 0;
    bool bEcho = false; // the line sends every byte of the master back (an echoing adapter)
    QSet<quint16> setException; // registers refused with exception 02
    int nMaxRead = 125; // longer reads are refused with exception 03
    // Ranges (first, last register) where a read of more than one register is
    // refused with exception 02.
    QList<QPair<quint16, quint16>> listNoBlock;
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
    int nCanKbps = 1000; // CAN bus rate: how many sample frames the bus carries
    // Serial line: the stations of the drives sharing the line, each with
    // registers of its own, and the line's framing (parity 0 none, 1 even,
    // 2 odd; stop bits 1 or 2). With bMatchSpeed a request counts only when the
    // line is set to nBaud.
    QList<int> listStations { 1 };
    int nParity = 0;
    int nStopBits = 1;
    bool bMatchSpeed = false;
};

// What a link of the simulated drive counts, for tests and the fault-injection suites.
struct SimCounters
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
    int nLate = 0; // replies held back by --late-every
    int nExceptions = 0; // requests refused because of a --exception register
    int nBroadcasts = 0; // broadcast writes carried out (no reply)
    int nEchoedBytes = 0;
    int nWrites = 0; // write requests carried out (values stored), broadcasts included
    int nFramingMismatches = 0; // requests not heard: the master's framing or speed differs
};

// The reply faults both links inject: returns false when the reply is withheld
// (--drop), otherwise may flip one bit of baReply (--corrupt); counts either.
bool ApplyReplyFaults(
    const SimOptions& opts, std::mt19937& rng, SimCounters& stats, QByteArray& baReply);
// How long the drive takes before a reply that goes out: the turnaround (drawn
// from the jitter range when one is set), plus the late hold-back for every
// nLateEvery-th reply (counted). Call after ApplyReplyFaults has let it through.
qint64 ReplyDelayNs(const SimOptions& opts, std::mt19937& rng, SimCounters& stats);

// The drive behind either link: its registers, what writes to them set going
// (alarm reset and clear, the capture, the boot-loader switch), status values
// that move, alarms on a timer, and the synthetic signals of a running capture.
// The links only frame requests and replies.
class SimCore : public QObject
{
    Q_OBJECT
public:
    // Modbus exception codes of a refused request.
    enum
    {
        kExcNone = 0,
        kExcFunction = 1,
        kExcAddress = 2,
        kExcValue = 3,
    };

    SimCore(const SimRegisters& regs, const SimOptions& opts, QObject* parent = nullptr);

    SimRegisters& Registers() { return m_regs; }
    const SimOptions& Options() const { return m_opts; }

    // Register access as the drive serves it; kExcNone or the exception code. A
    // register named with --exception refuses both with kExcAddress; a read
    // longer than --max-read is refused with kExcValue, one of several registers
    // touching a --no-block range with kExcAddress.
    int Read(quint16 nAddr, int nCount, QVector<quint16>& vecValues) const;
    // Stores the values only when every register exists and accepts writes.
    int Write(quint16 nAddr, const QVector<quint16>& vecValues);
    // Acts on registers just written; a link calls it once its reply is on its way,
    // so that a stream or the boot loader starts after the acknowledgement.
    void AfterWrite(quint16 nAddr, int nCount);

    void RaiseAlarm(quint16 nCode);

    // Requests refused because they touched a --exception register.
    int InjectedExceptions() const { return m_nInjected; }
    // Writes carried out (each request once, whatever its register count).
    int WritesDone() const { return m_nWrites; }

    // Capture.
    bool IsStreaming() const { return m_bStreaming; }
    void StopStream();
    // Sample 0 falls due now (a link that holds the stream back until the tool is ready).
    void RestartSampleClock();
    // The next sample number due by now, counted on; false when none is due yet.
    bool TakeDueSample(qint64& nSample);
    // The four channel slots as programmed: enabled (with a known signal), width
    // from the enable mask, the signal's type text.
    const ScopeChannels& StreamChannels() const { return m_aChannels; }
    // Raw values of sample nSample for the four slots (0 for a slot that is off).
    std::array<qint64, 4> SampleValues(qint64 nSample) const;

    qint64 NowNs() const { return m_clock.nsecsElapsed(); }

signals:
    void sigStreamStarted();
    void sigStreamStopped();
    // Every 2 ms while a capture runs: time to send what is due.
    void sigStreamTick();
    // The boot-loader switch was written with its value.
    void sigBootRequested();

private slots:
    void OnStatusTick();
    void OnAlarmTick();

private:
    void OnWrite(quint16 nAddr, quint16 nValue);
    void StartStream();
    bool Refused(quint16 nAddr, int nCount) const;

    SimRegisters m_regs;
    SimOptions m_opts;
    std::mt19937 m_rng;
    QElapsedTimer m_clock;
    mutable int m_nInjected = 0;
    int m_nWrites = 0;

    QTimer* m_pStatusTimer = nullptr;
    QTimer* m_pAlarmTimer = nullptr;
    qint64 m_nStatusStep = 0;

    QTimer* m_pStreamTimer = nullptr;
    bool m_bStreaming = false;
    qint64 m_nStreamStartNs = 0;
    qint64 m_nNextSample = 0;
    int m_anChannel[4] = { -1, -1, -1, -1 }; // index into the channel list, -1 off
    bool m_ab32[4] = { false, false, false, false };
    ScopeChannels m_aChannels;
};

#endif // SIMCORE_H
