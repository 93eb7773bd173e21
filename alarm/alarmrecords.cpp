/*
 * Helpers without state that turn the model's address and error-code tables, and decoded drive
 * replies, into the alarm window's register lists, command values, log lines and messages; none of
 * them touches a widget.
 */
#include "alarmrecords.h"

#include "servoconv.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QCoreApplication>

STU_XML_ITEM FindAlarmAddr(const QList<STU_XML_ITEM>& listAddr, const QString& strId)
{
    STU_XML_ITEM stuFound;
    // The loop does not stop at the first match, so when two entries share an id the later one is
    // returned.
    for (const STU_XML_ITEM& stuItem : listAddr) {
        if (stuItem.strId == strId)
            stuFound = stuItem;
    }
    return stuFound;
}

bool DecodeHistoryReply(const ServoReply& stuReply, quint32& nCode)
{
    if (!stuReply.IsAnswer() || stuReply.nFunc != FUNC_READ || stuReply.RegisterCount() != 1)
        return false;
    nCode = stuReply.Word(0);
    return true;
}

QString UnknownAlarmText(quint32 nCode)
{
    return QCoreApplication::translate("AlarmRecords", "未知报警：代码编号")
        + QString::number(nCode);
}

bool AlarmHistoryRegisters(const QList<STU_XML_ITEM>& listAddr, QStringList& listRegs)
{
    listRegs.clear();
    const QString strStart = FindAlarmAddr(listAddr, QStringLiteral("RECADDRS")).strValue1;
    const QString strEnd = FindAlarmAddr(listAddr, QStringLiteral("RECADDRE")).strValue1;
    if (strStart.isEmpty() && strEnd.isEmpty())
        return false;
    const quint32 nStart = HexTextToNumber(strStart);
    // Register addresses are 16-bit: a wider end never reads more than the
    // whole register space.
    const quint32 nEnd = qMin<quint32>(HexTextToNumber(strEnd), 0xFFFF);
    // The 64-bit counter cannot wrap even when nEnd is 0xFFFF; a start of a0 and an end of a3 give
    // a0, a1, a2, a3, while a start after the end gives an empty list but still returns true.
    for (quint64 nAddr = nStart; nAddr <= nEnd; ++nAddr)
        listRegs.append(QString::number(nAddr, 16));
    return true;
}

QStringList AlarmHistoryLines(const QList<STU_XML_ITEM>& listCodes, quint32 nCode)
{
    QStringList listLines;
    for (const STU_XML_ITEM& stuItem : ServoDataCtl::MatchAlarm(listCodes, nCode))
        listLines.append(stuItem.DisplayName());
    // A recorded code the model does not know is still a recorded alarm.
    if (listLines.isEmpty() && nCode != 0)
        listLines.append(UnknownAlarmText(nCode));
    return listLines;
}

bool AlarmCommand(
    const QList<STU_XML_ITEM>& listAddr, const QString& strId, QString& strAddr, int& nValue)
{
    const STU_XML_ITEM stuEntry = FindAlarmAddr(listAddr, strId);
    if (stuEntry.strValue1.isEmpty())
        return false;
    strAddr = stuEntry.strValue1;
    bool bOk = false;
    // A val of "5" gives 5, and so does " 5 " after trimming; "0x5" or an empty text fails base-10
    // parsing and becomes 0.
    nValue = stuEntry.strValue2.trimmed().toInt(&bOk, 10);
    if (!bOk)
        nValue = 0;
    return true;
}

QString AlarmClearOutcome(const ServoReply& stuReply, bool& bFailed)
{
    // Anything but an answer to a write-one counts as a failure, including an answer to some other
    // function.
    bFailed = !(stuReply.IsAnswer() && stuReply.nFunc == FUNC_WRITE_ONE);
    return bFailed
        ? QCoreApplication::translate("AlarmRecords", "清除报警记录失败：") + stuReply.FailureText()
        : QCoreApplication::translate("AlarmRecords", "驱动器已清除报警记录");
}
