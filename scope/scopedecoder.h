#ifndef SCOPEDECODER_H
#define SCOPEDECODER_H

// The receiving end of a capture without widgets: takes the sample stream as
// the manager hands it over (serial bytes or CAN frames), keeps the complete
// sample sets queued and decodes them into channel values when asked.

#include "scopestream.h"

#include <QByteArray>
#include <QList>

class ScopeStreamDecoder
{
public:
    // A new capture with this channel layout: what was buffered or queued for
    // the previous one is dropped.
    void Start(const ScopeChannels& aChannels, int nSampleBytes);
    // Capture over: no sample set is taken any more (queued ones stay to be
    // decoded); the pause ends.
    void Stop();
    // Paused, nothing is taken; pausing and resuming both empty the queue.
    void SetPaused(bool bPaused);
    bool IsPaused() const { return m_bPaused; }

    // Bytes of the serial stream: every complete frame of the capture's length
    // is queued.
    void FeedSerial(const QByteArray& baData);
    // One CAN frame the manager took for a sample frame. True when it is the
    // drive's request that the tool must answer (never queued).
    bool FeedCan(const QByteArray& baFrame);

    // Decodes every queued sample set, oldest first, with the capture's layout;
    // sets that give no value are left out. The queue is empty afterwards.
    QList<ScopeSampleList> TakeSamples(bool bCan);

    const ScopeChannels& Channels() const { return m_aChannels; }
    int SampleBytes() const { return m_nSampleBytes; }
    int QueuedFrames() const { return m_listFrames.size(); }
    const QByteArray& Buffer() const { return m_assembler.Buffer(); }

private:
    ScopeChannels m_aChannels;
    int m_nSampleBytes = 0;
    bool m_bPaused = false;
    ScopeFrameAssembler m_assembler;
    QList<QByteArray> m_listFrames;
};

#endif // SCOPEDECODER_H
