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
    if (RegTypeInfoOf(eType).bHex) {
        const auto hex = [](QString strText, bool* pOk) {
            strText = strText.trimmed();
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
    return strA.trimmed() == strB.trimmed();
}

} // namespace

void ParamsGroupModel::AppendParams(const QList<STU_SERVO_PARAMS>& listParams)
{
    for (STU_SERVO_PARAMS stuParam : listParams) {
        const int nRow = m_listParams.size();
        QString strShown;
        if (stuParam.bOption) {
            const QList<STU_PARAM_OPTION> listOptions = Options(nRow);
            // Without choices the raw value is all there is to show.
            strShown = listOptions.isEmpty() ? stuParam.strDef : listOptions.first().strName;
        } else {
            strShown = RawToDisplay(stuParam.strDef, stuParam.strType.Type(), stuParam.strCoef);
            stuParam.strValue = strShown;
        }
        m_listParams.append(stuParam);
        m_listRaw.append(QString());
        m_listShown.append(strShown);
    }
}

void ParamsGroupModel::AppendParam(const STU_SERVO_PARAMS& stuParam, const QString& strShown)
{
    m_listParams.append(stuParam);
    m_listRaw.append(QString());
    m_listShown.append(strShown);
}

void ParamsGroupModel::SetOptions(int nRow, const QList<STU_PARAM_OPTION>& listOptions)
{
    m_listOptions.append(qMakePair(nRow, listOptions));
}

QList<STU_PARAM_OPTION> ParamsGroupModel::Options(int nRow) const
{
    for (const auto& pair : m_listOptions) {
        if (pair.first == nRow)
            return pair.second;
    }
    return {};
}

QString ParamsGroupModel::ShownText(int nRow, const QString& strRaw) const
{
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    if (stuParam.bOption) {
        const QList<STU_PARAM_OPTION> listOptions = Options(nRow);
        if (listOptions.isEmpty())
            return strRaw;
        const int nValue = strRaw.toInt();
        QString strShown;
        for (const STU_PARAM_OPTION& stuOption : listOptions) {
            if (stuOption.nVal == nValue)
                strShown = stuOption.strName;
        }
        return strShown;
    }
    if (stuParam.strType.Info().bHex)
        return strRaw;
    return RawToDisplay(strRaw, stuParam.strType.Type(), stuParam.strCoef);
}

QString ParamsGroupModel::LimitText(int nRow, const QString& strRaw) const
{
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    return RawToDisplay(strRaw, stuParam.strType.Type(), stuParam.strCoef);
}

QString ParamsGroupModel::SetRawValue(int nRow, const QString& strRaw)
{
    const QString strShown = ShownText(nRow, strRaw);
    m_listRaw[nRow] = strRaw;
    m_listShown[nRow] = strShown;
    STU_SERVO_PARAMS& stuParam = m_listParams[nRow];
    if (!stuParam.bOption)
        stuParam.strValue = strShown;
    return strShown;
}

void ParamsGroupModel::ClearRawValue(int nRow)
{
    m_listRaw[nRow].clear();
}

bool ParamsGroupModel::IsAtDefault(int nRow) const
{
    // Raw against raw: an option row shows a choice's text, its default a number.
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    return SameRawValue(stuParam.strType.Type(), m_listRaw.at(nRow), stuParam.strDef);
}

void ParamsGroupModel::BeginPass()
{
    m_nSuccess = 0;
    m_nFailure = 0;
    // A value that does not arrive in this pass must not pass for one that did.
    for (QString& strRaw : m_listRaw)
        strRaw.clear();
    m_ePass = m_listParams.isEmpty() ? PASS_FINISHED : PASS_STARTED;
}

bool ParamsGroupModel::TakeReadReply(int nRow, const ServoReply& stuReply)
{
    const bool bValue = stuReply.IsAnswer() && stuReply.nFunc == FUNC_READ;
    if (bValue) {
        // The row's type is the one its request was made with: rows are only appended.
        SetRawValue(nRow, DecodeReadValue(m_listParams.at(nRow).strType.Type(), stuReply.baData));
        ++m_nSuccess;
    } else {
        ++m_nFailure;
    }
    if (IsLastRow(nRow))
        m_ePass = PASS_FINISHED;
    else if (bValue)
        m_ePass = PASS_PROGRESS;
    return bValue;
}

void ParamsGroupModel::SetTicked(int nRow, bool bTicked)
{
    if (nRow < 0 || nRow >= m_listParams.size())
        return;
    if (bTicked)
        m_setTicked.insert(nRow);
    else
        m_setTicked.remove(nRow);
}
