/*
 * Cuts fixed-length records out of a continuous stream of sample sets. Reset must run before Feed;
 * it clears the ring, the arm state and any record. Crossed arms once the source value has been
 * beyond the level by more than the hysteresis and fires when it comes back to the level. On
 * firing, Feed copies the ring of recent sets into a new record, oldest first, and then appends
 * the following sets until the part after the edge is complete.
 */
#include "scopetrigger.h"

#include <QtGlobal>

int STU_SCOPE_TRIGGER::PreSets() const
{
    const int nLen = qMax(1, nLength);
    // Example: nLength 1000 and nPrePercent 10 give 100 sets before the edge; the percentage is
    // clamped to 0..90, and qint64 keeps the product from overflowing.
    const int nPre = int(qint64(nLen) * qBound(0, nPrePercent, 90) / 100);
    // With nLength 1 this gives 0, so the trigger set itself always fits in the record.
    return qMin(nPre, nLen - 1);
}

void ScopeTrigger::Reset(const STU_SCOPE_TRIGGER& stuSettings)
{
    m_stuSettings = stuSettings;
    m_stuSettings.nLength = qMax(1, stuSettings.nLength);
    m_nPre = m_stuSettings.PreSets();
    m_ring.clear();
    m_ring.reserve(m_nPre);
    m_nRingNext = 0;
    m_bArmed = false;
    m_bRecording = false;
    m_bDone = false;
    m_record = STU_SCOPE_RECORD();
}

bool ScopeTrigger::Crossed(double dbValue)
{
    const double dbLevel = m_stuSettings.dbLevel;
    const double dbHyst = qMax(0.0, m_stuSettings.dbHysteresis);
    if (m_stuSettings.eEdge == ScopeTriggerEdge::Rising) {
        // A value between level minus hysteresis and the level leaves the arm state as it is, so
        // noise there cannot re-arm.
        if (dbValue < dbLevel - dbHyst)
            m_bArmed = true;
        else if (m_bArmed && dbValue >= dbLevel)
            return true;
    } else {
        if (dbValue > dbLevel + dbHyst)
            m_bArmed = true;
        else if (m_bArmed && dbValue <= dbLevel)
            return true;
    }
    return false;
}

void ScopeTrigger::Feed(
    const QList<ScopeSampleList>& listSets, QList<STU_SCOPE_RECORD>& listRecords)
{
    for (const ScopeSampleList& set : listSets)
        Feed(set, listRecords);
}

void ScopeTrigger::Feed(const ScopeSampleList& set, QList<STU_SCOPE_RECORD>& listRecords)
{
    // After a Single record, nothing is processed, not even the ring.
    if (m_bDone)
        return;
    if (m_bRecording) {
        m_record.listSets.append(set);
    } else {
        const ScopeSample* pSource = nullptr;
        for (const ScopeSample& sample : set) {
            if (sample.nChannel == m_stuSettings.nChannel) {
                pSource = &sample;
                break;
            }
        }
        // A set without the source channel neither arms nor fires.
        if (pSource && Crossed(pSource->dbValue)) {
            m_bArmed = false;
            m_bRecording = true;
            m_record = STU_SCOPE_RECORD();
            m_record.listSets.reserve(m_stuSettings.nLength);
            // The buffer oldest first: from the next write position round.
            const int nHave = m_ring.size();
            for (int i = 0; i < nHave; ++i)
                m_record.listSets.append(m_ring.at((m_nRingNext + i) % nHave));
            m_record.nTrigger = nHave;
            m_record.listSets.append(set);
        }
    }
    // Every set is history for the next record's pre-trigger part.
    if (m_nPre > 0) {
        if (m_ring.size() < m_nPre) {
            m_ring.append(set);
        } else {
            m_ring[m_nRingNext] = set;
            m_nRingNext = (m_nRingNext + 1) % m_nPre;
        }
    }
    // Counts the trigger set as part of the post-edge share. Example: nLength 1000 with m_nPre 100
    // closes the record once 900 sets, from the trigger set on, are held.
    if (m_bRecording
        && m_record.listSets.size() - m_record.nTrigger >= m_stuSettings.nLength - m_nPre) {
        m_bRecording = false;
        listRecords.append(std::move(m_record));
        m_record = STU_SCOPE_RECORD();
        if (m_stuSettings.eMode == ScopeTriggerMode::Single)
            m_bDone = true;
    }
}
