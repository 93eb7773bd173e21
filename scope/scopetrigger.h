#ifndef SCOPETRIGGER_H
#define SCOPETRIGGER_H

// Triggering on the received sample stream, without widgets. The drive
// streams continuously; the trigger watches one channel of the decoded sets
// for an edge through a level and cuts records around it: the sets before the
// edge come from a pre-trigger buffer, the rest follow it.

#include "scopesample.h"

#include <QList>
#include <QVector>

enum class ScopeTriggerMode
{
    Auto, // free-running: no trigger, every set is shown as it comes
    Normal, // each trigger gives a new record, then the trigger re-arms
    Single, // the first record ends the capture
};

enum class ScopeTriggerEdge
{
    Rising,
    Falling,
};

struct STU_SCOPE_TRIGGER
{
    ScopeTriggerMode eMode = ScopeTriggerMode::Auto;
    int nChannel = 0; // source channel 0..3
    ScopeTriggerEdge eEdge = ScopeTriggerEdge::Rising;
    double dbLevel = 0.0; // in the channel's shown units
    // How far the signal must first have been on the other side of the level
    // (below it for a rising edge): noise smaller than this around the level
    // does not trigger again.
    double dbHysteresis = 0.0;
    int nPrePercent = 10; // share of the record before the edge, 0..90
    int nLength = 1000; // sets per record

    // Sets of a record before the trigger set (at most nLength - 1).
    int PreSets() const;
};

// One record: sets in order; the edge is at set nTrigger. A trigger in the
// first sets of a capture finds fewer than PreSets() sets before it: the
// record is then shorter at its start (nTrigger < PreSets()), never at its end.
struct STU_SCOPE_RECORD
{
    QVector<ScopeSampleList> listSets;
    int nTrigger = 0;
};

class ScopeTrigger
{
public:
    // Starts afresh with these settings: empty pre-trigger buffer, not armed.
    void Reset(const STU_SCOPE_TRIGGER& stuSettings);
    const STU_SCOPE_TRIGGER& Settings() const { return m_stuSettings; }

    // Takes the next sets in order; appends every record they complete.
    void Feed(const QList<ScopeSampleList>& listSets, QList<STU_SCOPE_RECORD>& listRecords);
    void Feed(const ScopeSampleList& set, QList<STU_SCOPE_RECORD>& listRecords);

    // Single mode: the record has been taken, nothing more comes.
    bool IsDone() const { return m_bDone; }
    // An edge has been seen and the record is still being filled.
    bool IsRecording() const { return m_bRecording; }

private:
    bool Crossed(double dbValue);

    STU_SCOPE_TRIGGER m_stuSettings;
    int m_nPre = 0;
    QVector<ScopeSampleList> m_ring; // the last m_nPre sets
    int m_nRingNext = 0; // where the next set goes once the ring is full
    bool m_bArmed = false;
    bool m_bRecording = false;
    bool m_bDone = false;
    STU_SCOPE_RECORD m_record;
};

#endif // SCOPETRIGGER_H
