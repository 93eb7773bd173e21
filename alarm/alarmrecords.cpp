#include "alarmrecords.h"

#include "servorecords.h"
#include "servoreply.h"

STU_XML_ITEM FindAlarmAddr(const QList<STU_XML_ITEM>& listAddr, const QString& strId)
{
    STU_XML_ITEM stuFound;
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
    return QStringLiteral("未知报警：代码编号") + QString::number(nCode);
}
