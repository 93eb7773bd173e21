/*
 * Keeps the simulated register image and its behaviour. Reads and writes are checked against
 * configured limits, injected exceptions, no-block ranges and read-only registers. Command values
 * written at configured addresses reset the alarm, clear records, start or stop a stream, or
 * request boot. Timers animate status registers and inject alarms. Write only stores values; the
 * caller must then call AfterWrite for the command side effects. While streaming, a 2 ms timer
 * emits sigStreamTick, and TakeDueSample hands out sample numbers from the time elapsed since
 * RestartSampleClock. The free functions at the end draw reply drops, corruption and delays from
 * the caller's rng and update the caller's counters.
 */
#include "simcore.h"

#include <QTimer>
#include <QtMath>

SimCore::SimCore(const SimRegisters& regs, const SimOptions& opts, QObject* parent)
    : QObject(parent)
    , m_regs(regs)
    , m_opts(opts)
    , m_rng(opts.nSeed)
{
    m_clock.start();

    m_pStatusTimer = new QTimer(this);
    connect(m_pStatusTimer, &QTimer::timeout, this, &SimCore::OnStatusTick);
    // One immediate tick puts the status values inside their ranges even when movement is off.
    if (m_opts.bMoveStatus)
        m_pStatusTimer->start(200);
    OnStatusTick();

    m_pAlarmTimer = new QTimer(this);
    connect(m_pAlarmTimer, &QTimer::timeout, this, &SimCore::OnAlarmTick);
    if (m_opts.nAlarmEverySec > 0)
        m_pAlarmTimer->start(m_opts.nAlarmEverySec * 1000);
    if (m_opts.nAlarm != 0)
        RaiseAlarm(quint16(m_opts.nAlarm));

    m_pStreamTimer = new QTimer(this);
    m_pStreamTimer->setTimerType(Qt::PreciseTimer);
    m_pStreamTimer->setInterval(2);
    connect(m_pStreamTimer, &QTimer::timeout, this, [this] {
        if (m_bStreaming)
            emit sigStreamTick();
    });
}

// Counts at most one injected exception per request, at the first listed address it meets; for
// example, with 0x20 listed, a read of 2 at 0x1F is refused.
bool SimCore::Refused(quint16 nAddr, int nCount) const
{
    for (int i = 0; i < nCount && !m_opts.setException.isEmpty(); ++i) {
        if (m_opts.setException.contains(quint16(nAddr + i))) {
            ++m_nInjected;
            return true;
        }
    }
    return false;
}

int SimCore::Read(quint16 nAddr, int nCount, QVector<quint16>& vecValues) const
{
    vecValues.clear();
    // 125 is the Modbus register cap for a read, further limited by nMaxRead.
    if (nCount < 1 || nCount > qMin(125, m_opts.nMaxRead))
        return kExcValue;
    if (Refused(nAddr, nCount))
        return kExcAddress;
    if (nCount > 1) {
        // The no-block ranges are inclusive and apply only to multi-register reads; for example,
        // range (10,12) refuses 2 registers at 9, since the last address is 10.
        const int nLast = nAddr + nCount - 1;
        for (const auto& range : m_opts.listNoBlock) {
            if (nAddr <= range.second && nLast >= range.first)
                return kExcAddress;
        }
    }
    // Every address is checked before any value is appended, so a refusal leaves vecValues empty.
    for (int i = 0; i < nCount; ++i) {
        if (!m_regs.Has(quint16(nAddr + i)))
            return kExcAddress;
    }
    for (int i = 0; i < nCount; ++i)
        vecValues.append(m_regs.Get(quint16(nAddr + i)));
    return kExcNone;
}

int SimCore::Write(quint16 nAddr, const QVector<quint16>& vecValues)
{
    if (vecValues.isEmpty())
        return kExcValue;
    if (Refused(nAddr, vecValues.size()))
        return kExcAddress;
    // Every register is checked before any is set, so a refused write changes nothing; m_nWrites
    // counts requests, not registers.
    for (int i = 0; i < vecValues.size(); ++i) {
        const quint16 a = quint16(nAddr + i);
        if (!m_regs.Has(a) || m_regs.setReadOnly.contains(a))
            return kExcAddress;
    }
    for (int i = 0; i < vecValues.size(); ++i)
        m_regs.Set(quint16(nAddr + i), vecValues.at(i));
    ++m_nWrites;
    return kExcNone;
}

void SimCore::AfterWrite(quint16 nAddr, int nCount)
{
    // Reads back the stored values, so command matching sees what the register now holds.
    for (int i = 0; i < nCount; ++i)
        OnWrite(quint16(nAddr + i), m_regs.Get(quint16(nAddr + i)));
}

void SimCore::OnWrite(quint16 nAddr, quint16 nValue)
{
    if (nAddr == m_regs.nResetAddr && nValue == m_regs.nResetVal) {
        if (m_regs.nAlarmAddr >= 0)
            m_regs.Set(quint16(m_regs.nAlarmAddr), 0);
    }
    if (nAddr == m_regs.nClearAddr && nValue == m_regs.nClearVal) {
        // A negative nRecStart skips the loop, meaning there is no record block.
        for (int a = m_regs.nRecStart; a >= 0 && a <= m_regs.nRecEnd; ++a)
            m_regs.Set(quint16(a), 0);
    }
    if (nAddr == m_regs.nStartAddr && nValue == m_regs.nStartVal)
        StartStream();
    else if (nAddr == m_regs.nStopAddr && nValue == m_regs.nStopVal)
        StopStream();
    if (nAddr == m_regs.nBootAddr && nValue == m_regs.nBootVal)
        emit sigBootRequested();
}

void SimCore::RaiseAlarm(quint16 nCode)
{
    if (m_regs.nAlarmAddr >= 0)
        m_regs.Set(quint16(m_regs.nAlarmAddr), nCode);
    // Newest record first: shift the history down by one.
    if (m_regs.nRecStart >= 0 && m_regs.nRecEnd >= m_regs.nRecStart) {
        // For example, with start 100 and end 102: 102 takes 101, 101 takes 100, and 100 takes the
        // new code.
        for (int a = m_regs.nRecEnd; a > m_regs.nRecStart; --a)
            m_regs.Set(quint16(a), m_regs.Get(quint16(a - 1)));
        m_regs.Set(quint16(m_regs.nRecStart), nCode);
    }
}

void SimCore::OnAlarmTick()
{
    if (m_regs.listAlarmCodes.isEmpty())
        return;
    RaiseAlarm(m_regs.listAlarmCodes.at(int(m_rng() % quint32(m_regs.listAlarmCodes.size()))));
}

void SimCore::OnStatusTick()
{
    ++m_nStatusStep;
    // Switch groups: every few ticks one lamp of each group changes.
    for (const SimStatusSwitch& sw : qAsConst(m_regs.listSwitches)) {
        // Fires on every third tick; each switch with a mask flips one randomly chosen bit of that
        // mask.
        if (sw.nMask == 0 || (m_nStatusStep % 3) != 0)
            continue;
        QList<int> listBits;
        for (int b = 0; b < 16; ++b)
            if (sw.nMask & (1 << b))
                listBits.append(b);
        const int nBit = listBits.at(int(m_rng() % quint32(listBits.size())));
        m_regs.Set(sw.nAddr, quint16(m_regs.Get(sw.nAddr) ^ (1 << nBit)));
    }
    // Table values drift along slow sines inside their range.
    int i = 0;
    for (const SimStatusValue& val : qAsConst(m_regs.listValues)) {
        const double dMid = (double(val.nMin) + double(val.nMax)) / 2.0;
        // The swing is 80% of the half range, so min 0 and max 100 stays within 10 to 90.
        const double dAmp = (double(val.nMax) - double(val.nMin)) / 2.0 * 0.8;
        // The first value repeats every 50 ticks and each later one 7 ticks slower, which makes 10
        // s at the 200 ms tick.
        const double dPhase = 2.0 * M_PI * double(m_nStatusStep) / (50.0 + 7.0 * i++);
        const qint64 n = qRound64(dMid + dAmp * qSin(dPhase));
        if (val.b32)
            m_regs.Set32(val.nAddr, quint32(qint32(n)));
        else
            m_regs.Set(val.nAddr, quint16(qint16(n)));
    }
}

void SimCore::StartStream()
{
    // In the enable mask, bit 2k enables slot k and bit 2k+1 makes it 32-bit: 0x0D is slot 0 at 16
    // bits and slot 1 at 32 bits. Without an enable register, only slot 0 runs, at 16 bits.
    const quint16 nMask = m_regs.nEnableAddr >= 0 ? m_regs.Get(quint16(m_regs.nEnableAddr)) : 0x01;
    for (int k = 0; k < 4; ++k) {
        m_anChannel[k] = -1;
        m_ab32[k] = (nMask >> (2 * k + 1)) & 1;
        m_aChannels[k] = STU_SCOPE_CHANNEL();
        m_aChannels[k].nWidth = m_ab32[k] ? 4 : 2;
        m_aChannels[k].dbCoef = 1.0;
        if ((nMask >> (2 * k)) & 1) {
            const quint16 nSignal
                = m_regs.anChannelAddr[k] >= 0 ? m_regs.Get(quint16(m_regs.anChannelAddr[k])) : 0;
            for (int c = 0; c < m_regs.listChannels.size(); ++c) {
                if (m_regs.listChannels.at(c).nAddr == nSignal) {
                    m_anChannel[k] = c;
                    break;
                }
            }
            // A signal address that matches no channel falls back to the first channel.
            if (m_anChannel[k] < 0 && !m_regs.listChannels.isEmpty())
                m_anChannel[k] = 0;
        }
        if (m_anChannel[k] >= 0) {
            m_aChannels[k].bEnabled = true;
            m_aChannels[k].strType = m_regs.listChannels.at(m_anChannel[k]).strType;
        }
    }
    // The slots are set up before sigStreamStarted, so its receivers see a complete configuration.
    m_bStreaming = true;
    RestartSampleClock();
    m_pStreamTimer->start();
    emit sigStreamStarted();
}

void SimCore::StopStream()
{
    const bool bWas = m_bStreaming;
    m_bStreaming = false;
    m_pStreamTimer->stop();
    // The stop signal is emitted only when a stream was actually running.
    if (bWas)
        emit sigStreamStopped();
}

void SimCore::RestartSampleClock()
{
    m_nStreamStartNs = m_clock.nsecsElapsed();
    m_nNextSample = 0;
}

bool SimCore::TakeDueSample(qint64& nSample)
{
    if (!m_bStreaming)
        return false;
    const quint16 nPeriod
        = m_regs.nPeriodAddr >= 0 ? qMax<quint16>(1, m_regs.Get(quint16(m_regs.nPeriodAddr))) : 10;
    const qint64 nPeriodNs = qint64(nPeriod) * 100000; // 0.1 ms units
    // For example, with a 1 ms period and 3.5 ms elapsed, nDue is 3, and calls hand out samples 0
    // to 3, one per call.
    const qint64 nDue = (m_clock.nsecsElapsed() - m_nStreamStartNs) / nPeriodNs;
    if (m_nNextSample > nDue)
        return false;
    nSample = m_nNextSample++;
    return true;
}

std::array<qint64, 4> SimCore::SampleValues(qint64 nSample) const
{
    std::array<qint64, 4> anRaw { 0, 0, 0, 0 };
    for (int k = 0; k < 4; ++k) {
        if (m_anChannel[k] < 0)
            continue;
        const SimScopeChannel& ch = m_regs.listChannels.at(m_anChannel[k]);
        anRaw[k] = SimSignalValue(m_anChannel[k], m_ab32[k], ch.bSigned, nSample);
    }
    return anRaw;
}

bool ApplyReplyFaults(
    const SimOptions& opts, std::mt19937& rng, SimCounters& stats, QByteArray& baReply)
{
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    // The drop draw comes first, and a corrupted reply still counts in nReplies.
    if (opts.dDrop > 0 && dist(rng) < opts.dDrop) {
        ++stats.nDropped;
        return false;
    }
    if (opts.dCorrupt > 0 && !baReply.isEmpty() && dist(rng) < opts.dCorrupt) {
        const int nByte = int(rng() % quint32(baReply.size()));
        // Flips one random bit of one random byte.
        baReply[nByte] = char(baReply.at(nByte) ^ (1 << (rng() % 8)));
        ++stats.nCorrupted;
    }
    ++stats.nReplies;
    return true;
}

qint64 ReplyDelayNs(const SimOptions& opts, std::mt19937& rng, SimCounters& stats)
{
    constexpr qint64 kMs = 1000000;
    qint64 nDelay = qint64(opts.nTurnaroundMs) * kMs;
    // A valid jitter range replaces the turnaround entirely; a negative minimum disables it.
    if (opts.nJitterMinMs >= 0 && opts.nJitterMaxMs >= opts.nJitterMinMs) {
        std::uniform_int_distribution<qint64> dist(
            qint64(opts.nJitterMinMs) * kMs, qint64(opts.nJitterMaxMs) * kMs);
        nDelay = dist(rng);
    }
    // In SimCanDrive::Reply, nReplies already includes the current reply, so every 3 makes replies
    // 3, 6 and 9 late.
    if (opts.nLateEvery > 0 && stats.nReplies % opts.nLateEvery == 0) {
        nDelay += qint64(opts.nLateMs) * kMs;
        ++stats.nLate;
    }
    return nDelay;
}
