/*
 * Holds one parameter group's rows and runs a read pass over them. Four lists run in parallel, one
 * entry per row: the parameter, the raw value the drive gave it, the text it shows and the index
 * of the choice it shows. BeginPass clears every raw value and returns the requests to send. Each
 * reply then goes to TakeReply, which records values, splits unanswered blocks into single-row
 * requests and, once no request is outstanding, asks once more for rows that got no valid answer.
 * Calls that pass a row index other than SetTicked, IsRowRead and RawValue expect it to be in
 * range.
 */
#include "paramsgroupmodel.h"

#include "servorecords.h"

namespace {

// Two raw values of a parameter of this type: hexadecimal types with or without
// "0x", the others as decimal numbers; texts that are no number compare as text.
bool SameRawValue(RegType eType, const QString& strA, const QString& strB)
{
    bool bOkA = false;
    bool bOkB = false;
    qint64 nA = 0;
    qint64 nB = 0;
    // Hexadecimal types read both texts in base 16, so "0x1F" and "1f" are equal. Other types read
    // base 10, so "007" and "7" are equal.
    if (RegTypeInfoOf(eType).bHex) {
        const auto hex = [](QString strText, bool* pOk) {
            strText = strText.trimmed();
            // Qt::CaseInsensitive lets "0X" count as a prefix too.
            if (strText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
                strText.remove(0, 2);
            return strText.toLongLong(pOk, 16);
        };
        nA = hex(strA, &bOkA);
        nB = hex(strB, &bOkB);
    } else {
        nA = strA.trimmed().toLongLong(&bOkA);
        nB = strB.trimmed().toLongLong(&bOkB);
    }
    if (bOkA && bOkB)
        return nA == nB;
    // Reached when either text is no number in the type's base; then the trimmed texts must match
    // exactly.
    return strA.trimmed() == strB.trimmed();
}

} // namespace

void ParamsGroupModel::AppendParams(const QList<STU_SERVO_PARAMS>& listParams)
{
    // Taken by value so that strValue can be set on the copy before it is stored.
    for (STU_SERVO_PARAMS stuParam : listParams) {
        // The new row's index is the row count before the append, so Options finds only choices
        // already registered under that index.
        const int nRow = m_listParams.size();
        QString strShown;
        int nChoice = -1;
        if (stuParam.bOption) {
            const QList<STU_PARAM_OPTION> listOptions = Options(nRow);
            // Without choices the raw value is all there is to show.
            strShown = listOptions.isEmpty() ? stuParam.strDef : listOptions.first().strName;
            nChoice = listOptions.isEmpty() ? -1 : 0;
        } else {
            strShown = RawToDisplay(stuParam.strDef, stuParam.strType.Type(), stuParam.strCoef);
            stuParam.strValue = strShown;
        }
        m_listParams.append(stuParam);
        // The raw value starts empty, which IsRowRead takes to mean unread; all four lists grow by
        // exactly one entry here.
        m_listRaw.append(QString());
        m_listShown.append(strShown);
        m_listChoice.append(nChoice);
    }
}

void ParamsGroupModel::AppendParam(const STU_SERVO_PARAMS& stuParam, const QString& strShown)
{
    m_listParams.append(stuParam);
    m_listRaw.append(QString());
    m_listShown.append(strShown);
    m_listChoice.append(-1);
}

void ParamsGroupModel::SetOptions(int nRow, const QList<STU_PARAM_OPTION>& listOptions)
{
    m_listOptions.append(qMakePair(nRow, listOptions));
}

QList<STU_PARAM_OPTION> ParamsGroupModel::Options(int nRow) const
{
    // The search is linear and returns the choices of the first pair registered for the row.
    for (const auto& pair : m_listOptions) {
        if (pair.first == nRow)
            return pair.second;
    }
    return {};
}

int ParamsGroupModel::ChoiceIndex(int nRow, const QString& strRaw) const
{
    const QList<STU_PARAM_OPTION> listOptions = Options(nRow);
    const int nValue = strRaw.toInt();
    int nFound = -1;
    // The loop does not stop at a match, so the last choice with that value wins.
    for (int i = 0; i < listOptions.size(); ++i) {
        if (listOptions.at(i).nVal == nValue)
            nFound = i;
    }
    return nFound;
}

QString ParamsGroupModel::ShownText(int nRow, const QString& strRaw) const
{
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    if (stuParam.bOption) {
        const QList<STU_PARAM_OPTION> listOptions = Options(nRow);
        if (listOptions.isEmpty())
            return strRaw;
        const int nChoice = ChoiceIndex(nRow, strRaw);
        // A value that matches no choice shows as empty text, not as the raw number.
        return nChoice < 0 ? QString() : listOptions.at(nChoice).strName;
    }
    // Hexadecimal rows show the raw text unscaled.
    if (stuParam.strType.Info().bHex)
        return strRaw;
    return RawToDisplay(strRaw, stuParam.strType.Type(), stuParam.strCoef);
}

QString ParamsGroupModel::ShownOnScreen(int nRow) const
{
    const int nChoice = m_listChoice.at(nRow);
    // A choice index of -1 falls through to the stored text. Because that text is empty when no
    // choice matched, the screen then shows nothing.
    if (nChoice >= 0)
        return OptionText(Options(nRow).value(nChoice));
    return m_listShown.at(nRow);
}

QString ParamsGroupModel::LimitText(int nRow, const QString& strRaw) const
{
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    return RawToDisplay(strRaw, stuParam.strType.Type(), stuParam.strCoef);
}

QString ParamsGroupModel::SetRawValue(int nRow, const QString& strRaw)
{
    // The shown text is worked out before anything is stored, so the four lists change together.
    const QString strShown = ShownText(nRow, strRaw);
    m_listRaw[nRow] = strRaw;
    m_listShown[nRow] = strShown;
    STU_SERVO_PARAMS& stuParam = m_listParams[nRow];
    // Rows without choices keep the -1 set when they were appended, which ShownOnScreen treats as
    // having no choice.
    if (stuParam.bOption && !Options(nRow).isEmpty())
        m_listChoice[nRow] = ChoiceIndex(nRow, strRaw);
    // Only plain rows carry their shown text in strValue, because ParamFileFields and the download
    // checks read the parameter from here.
    if (!stuParam.bOption)
        stuParam.strValue = strShown;
    return strShown;
}

void ParamsGroupModel::ClearRawValue(int nRow)
{
    // Only the raw value is cleared; the shown text stays until a later SetRawValue replaces it.
    m_listRaw[nRow].clear();
}

bool ParamsGroupModel::IsAtDefault(int nRow) const
{
    // Raw against raw: an option row shows a choice's text, its default a number.
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    return SameRawValue(stuParam.strType.Type(), m_listRaw.at(nRow), stuParam.strDef);
}

QList<ReadItem> ParamsGroupModel::ReadItems() const
{
    QList<ReadItem> listItems;
    listItems.reserve(m_listParams.size());
    for (const STU_SERVO_PARAMS& stuParam : m_listParams)
        listItems.append(ReadItem { stuParam.strAddr, stuParam.strType.Info().nRegisters });
    return listItems;
}

ReadBlock ParamsGroupModel::Request(int nFirstRow, int nRows) const
{
    // Example: rows 2 to 4 taking 1, 2 and 2 registers give a request for 5 registers from row 2's
    // address.
    ReadBlock stuRequest { nFirstRow, nRows, QString(), 0 };
    // An invalid range comes back with nItems 0, and TakeReply ignores any reply to such a
    // request.
    if (nFirstRow < 0 || nRows < 1 || nFirstRow + nRows > m_listParams.size())
        return ReadBlock { nFirstRow, 0, QString(), 0 };
    stuRequest.strAddr = m_listParams.at(nFirstRow).strAddr;
    for (int nRow = nFirstRow; nRow < nFirstRow + nRows; ++nRow)
        stuRequest.nRegisters += m_listParams.at(nRow).strType.Info().nRegisters;
    return stuRequest;
}

QList<ReadBlock> ParamsGroupModel::BeginPass(
    int nMaxBlock, const std::function<bool(const ReadBlock&)>& fnSingly)
{
    m_nSuccess = 0;
    m_nFailure = 0;
    m_listRetry.clear();
    m_bRetrying = false;
    m_hashFailure.clear();
    // A value that does not arrive in this pass must not pass for one that did.
    for (QString& strRaw : m_listRaw)
        strRaw.clear();
    m_ePass = m_listParams.isEmpty() ? PASS_FINISHED : PASS_STARTED;
    const QList<ReadBlock> listPlan = fnSingly ? PlanReadBlocks(ReadItems(), nMaxBlock, fnSingly)
                                               : PlanReadBlocks(ReadItems(), nMaxBlock);
    // Each planned request is answered exactly once through TakeReply, which counts this number
    // down.
    m_nOutstanding = listPlan.size();
    return listPlan;
}

ParamsPassStep ParamsGroupModel::TakeReply(const ReadBlock& stuRequest, const ServoReply& stuReply)
{
    ParamsPassStep stuStep;
    const int nFirst = stuRequest.nFirst;
    // A reply to an out-of-range request changes no count and no state.
    if (stuRequest.nItems < 1 || nFirst < 0 || nFirst + stuRequest.nItems > m_listParams.size())
        return stuStep;
    // Only an answer to a read carries register data; refusals and missing answers leave bValue
    // false.
    const bool bValue = stuReply.IsAnswer() && stuReply.nFunc == FUNC_READ;
    if (!IsUpdating()) {
        // A single read outside a pass still gives the row its value.
        if (bValue && !stuRequest.IsBlock()) {
            SetRawValue(
                nFirst, DecodeReadValue(m_listParams.at(nFirst).strType.Type(), stuReply.baData));
            stuStep.listValues.append(nFirst);
        }
        return stuStep;
    }
    // Every reply taken during a pass closes one outstanding request, whatever it holds.
    --m_nOutstanding;
    if (stuRequest.IsBlock()) {
        const ReadBlock stuBlock = Request(nFirst, stuRequest.nItems);
        // The data is split row by row only when the register count matches the block exactly;
        // anything else is handled like a refusal.
        if (bValue && stuReply.RegisterCount() == stuBlock.nRegisters) {
            const QList<ReadItem> listItems = ReadItems();
            for (int nRow = nFirst; nRow < nFirst + stuBlock.nItems; ++nRow) {
                // The row's type is the one its request was made with: rows are only appended.
                SetRawValue(nRow,
                    DecodeReadValue(m_listParams.at(nRow).strType.Type(),
                        ReadItemBytes(listItems, stuBlock, nRow, stuReply.baData)));
                ++m_nSuccess;
                stuStep.listValues.append(nRow);
            }
        } else {
            // Never worse than reading the rows one at a time.
            stuStep.bBlockRefused = true;
            // Example: a refused block of rows 3 to 5 queues three single-row requests. The count
            // drops by one for the block and rises by three, a net gain of two.
            for (int nRow = nFirst; nRow < nFirst + stuBlock.nItems; ++nRow)
                stuStep.listNext.append(Request(nRow, 1));
            m_nOutstanding += stuBlock.nItems;
        }
    } else if (bValue) {
        SetRawValue(
            nFirst, DecodeReadValue(m_listParams.at(nFirst).strType.Type(), stuReply.baData));
        ++m_nSuccess;
        stuStep.listValues.append(nFirst);
    } else {
        m_hashFailure.insert(nFirst, stuReply);
        // A refusal is the drive's answer; no answer (or a damaged one) may be luck.
        if (!m_bRetrying && !stuReply.IsException()) {
            m_listRetry.append(nFirst);
        } else {
            ++m_nFailure;
            stuStep.listFailed.append(nFirst);
        }
    }
    // The round has ended once no request is outstanding.
    if (m_nOutstanding <= 0) {
        // A drive that answered nothing in the whole pass is not asked again.
        if (!m_bRetrying && !m_listRetry.isEmpty() && m_nSuccess > 0) {
            m_bRetrying = true;
            for (int nRow : qAsConst(m_listRetry))
                stuStep.listNext.append(Request(nRow, 1));
            // Now the single-row retries are the only requests outstanding.
            m_nOutstanding = m_listRetry.size();
        } else {
            for (int nRow : qAsConst(m_listRetry)) {
                ++m_nFailure;
                stuStep.listFailed.append(nRow);
            }
        }
        m_listRetry.clear();
    }
    // Checked again because starting a retry round leaves requests outstanding.
    if (m_nOutstanding <= 0) {
        m_ePass = PASS_FINISHED;
        stuStep.bFinished = true;
    } else if (m_nSuccess > 0) {
        m_ePass = PASS_PROGRESS;
    }
    return stuStep;
}

void ParamsGroupModel::SetTicked(int nRow, bool bTicked)
{
    // An out-of-range row is ignored rather than ticked.
    if (nRow < 0 || nRow >= m_listParams.size())
        return;
    if (bTicked)
        m_setTicked.insert(nRow);
    else
        m_setTicked.remove(nRow);
}
