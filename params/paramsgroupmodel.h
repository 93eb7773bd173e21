#ifndef PARAMSGROUPMODEL_H
#define PARAMSGROUPMODEL_H

#include "paramsdef.h"
#include "readblocks.h"
#include "servoreply.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// What one reply did to a read pass.
struct ParamsPassStep
{
    // Rows that got their value.
    QList<int> listValues;
    // Rows that count as failed in this pass (FailureText says why).
    QList<int> listFailed;
    // Requests to queue now: the rows of a block the drive did not answer, one
    // at a time, and at the end of the pass the rows to try once more.
    QList<ReadBlock> listNext;
    // The reply was to a block the drive refused or left unanswered.
    bool bBlockRefused = false;
    bool bFinished = false;
};

// The state of one parameter group, without any widget: its parameters in row
// order, the choices of its option rows, the raw value the drive gave each row
// in the current pass (or none), and the pass over all rows with its counts.
// The table page shows it; parameter files and the download check read it.
//
// A pass reads rows whose registers follow each other as blocks (one request
// each). A block the drive refuses or leaves unanswered is read again one row
// at a time; a row whose read got no valid answer is tried once more at the end
// of the pass (when the drive answered anything in it) before it counts as failed.
class ParamsGroupModel
{
public:
    // Pass through all rows of the group.
    enum PassState
    {
        PASS_IDLE,
        PASS_STARTED,
        PASS_PROGRESS,
        PASS_FINISHED,
    };

    void SetGroup(int nGroup) { m_nGroup = nGroup; }
    int Group() const { return m_nGroup; }

    // Appends rows of the group; a row that is no option shows its default
    // (scaled) as its value until it is read.
    void AppendParams(const QList<STU_SERVO_PARAMS>& listParams);
    // Appends a row as it is, showing strShown (the modified-parameters list).
    void AppendParam(const STU_SERVO_PARAMS& stuParam, const QString& strShown);

    void SetOptions(int nRow, const QList<STU_PARAM_OPTION>& listOptions);
    QList<STU_PARAM_OPTION> Options(int nRow) const;
    const QList<QPair<int, QList<STU_PARAM_OPTION>>>& AllOptions() const { return m_listOptions; }

    int Count() const { return m_listParams.size(); }
    const QList<STU_SERVO_PARAMS>& Params() const { return m_listParams; }
    const STU_SERVO_PARAMS& Param(int nRow) const { return m_listParams.at(nRow); }

    // The text the row's value shows for a raw value: an option row the name of
    // the matching choice (none matching: empty; no choices: the raw value), a
    // hexadecimal row the raw value, any other the value scaled by its coefficient.
    QString ShownText(int nRow, const QString& strRaw) const;
    // The text the row's value shows now, as a parameter file holds it.
    QString Shown(int nRow) const { return m_listShown.at(nRow); }
    // The same on screen: an option row's choice in the interface's language.
    QString ShownOnScreen(int nRow) const;
    // Shown text of a limit or default of the row (min, max, default column).
    QString LimitText(int nRow, const QString& strRaw) const;

    // Records the raw value the drive gave the row (a read, or a write it
    // confirmed); the row counts as read. Returns the text it shows now.
    QString SetRawValue(int nRow, const QString& strRaw);
    // The row's value may no longer be the drive's: unread until read again.
    void ClearRawValue(int nRow);
    // True when the drive gave row nRow's value in the current pass (or a later
    // editor read or write).
    bool IsRowRead(int nRow) const
    {
        return nRow >= 0 && nRow < m_listRaw.size() && !m_listRaw.at(nRow).isEmpty();
    }
    QString RawValue(int nRow) const { return m_listRaw.value(nRow); }
    // True when the raw value read equals the row's default.
    bool IsAtDefault(int nRow) const;

    // Starts a pass: counts to zero, every row unread. Returns the requests that
    // read every row: blocks of at most nMaxBlock registers (1: a request per
    // row), the blocks fnSingly picks read one row at a time. A group without
    // rows is finished at once.
    QList<ReadBlock> BeginPass(
        int nMaxBlock = 1, const std::function<bool(const ReadBlock&)>& fnSingly = nullptr);
    // Takes the reply to one request of the pass (a read answer is recorded
    // row by row, each row decoded as a read of it alone would be).
    ParamsPassStep TakeReply(const ReadBlock& stuRequest, const ServoReply& stuReply);
    // The request of the pass that reads nRows rows from nFirstRow.
    ReadBlock Request(int nFirstRow, int nRows) const;
    // The reply that left row nRow without a value in this pass (why it failed).
    ServoReply FailureReply(int nRow) const { return m_hashFailure.value(nRow); }
    // The rows as values to read.
    QList<ReadItem> ReadItems() const;
    PassState State() const { return m_ePass; }
    bool IsUpdating() const { return m_ePass == PASS_STARTED || m_ePass == PASS_PROGRESS; }
    int SuccessCount() const { return m_nSuccess; }
    int FailureCount() const { return m_nFailure; }

    // The user's tick on a row: a save of the ticked parameters writes those rows.
    void SetTicked(int nRow, bool bTicked);
    bool IsTicked(int nRow) const { return m_setTicked.contains(nRow); }

private:
    // Index of the last choice of row nRow whose value is strRaw; -1 when none.
    int ChoiceIndex(int nRow, const QString& strRaw) const;

    int m_nGroup = 0;
    QList<STU_SERVO_PARAMS> m_listParams;
    QList<QPair<int, QList<STU_PARAM_OPTION>>> m_listOptions;
    // Raw value of each row as the drive last gave it (empty: not read in this pass).
    QStringList m_listRaw;
    QStringList m_listShown;
    // Per row the choice shown (option rows with choices), else -1.
    QList<int> m_listChoice;
    PassState m_ePass = PASS_IDLE;
    int m_nSuccess = 0;
    int m_nFailure = 0;
    QSet<int> m_setTicked;
    // Requests of the pass not yet answered.
    int m_nOutstanding = 0;
    // Rows to try once more at the end of the pass; true once that has begun.
    QList<int> m_listRetry;
    bool m_bRetrying = false;
    QHash<int, ServoReply> m_hashFailure;
};

#endif // PARAMSGROUPMODEL_H
