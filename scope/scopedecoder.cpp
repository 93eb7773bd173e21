#include "scopedecoder.h"

void ScopeStreamDecoder::Start(const ScopeChannels& aChannels, int nSampleBytes)
{
    m_aChannels = aChannels;
    m_nSampleBytes = nSampleBytes;
    m_assembler.Clear();
    m_listFrames.clear();
}

void ScopeStreamDecoder::Stop()
{
    m_nSampleBytes = 0;
    m_bPaused = false;
}

void ScopeStreamDecoder::SetPaused(bool bPaused)
{
    m_bPaused = bPaused;
    m_listFrames.clear();
}

void ScopeStreamDecoder::FeedSerial(const QByteArray& baData)
{
    if (!m_bPaused)
        m_assembler.Feed(baData, m_nSampleBytes, m_listFrames);
}

bool ScopeStreamDecoder::FeedCan(const QByteArray& baFrame)
{
    // Once stopped (no sample bytes, as on the serial link) the frames still
    // on their way are not glued onto the recording: the manager drops some of
    // them, so the rest would follow it with a gap.
    if (m_bPaused || m_nSampleBytes == 0)
        return false;
    switch (ClassifyScopeCanFrame(baFrame)) {
    case ScopeCanFrameKind::DriveRequest:
        return true;
    case ScopeCanFrameKind::Samples:
        m_listFrames.append(baFrame);
        break;
    }
    return false;
}

QList<ScopeSampleList> ScopeStreamDecoder::TakeSamples(bool bCan)
{
    QList<QByteArray> listFrames;
    listFrames.swap(m_listFrames);
    QList<ScopeSampleList> listSets;
    for (const QByteArray& baFrame : qAsConst(listFrames)) {
        ScopeSampleList samples = bCan ? DecodeCanSampleFrame(baFrame, m_aChannels)
                                       : DecodeSerialSampleFrame(baFrame, m_aChannels);
        if (!samples.isEmpty())
            listSets.append(std::move(samples));
    }
    return listSets;
}
