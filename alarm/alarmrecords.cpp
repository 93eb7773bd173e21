#include "alarmrecords.h"

#include "servorecords.h"

STU_XML_ITEM FindAlarmAddr(const QList<STU_XML_ITEM>& listAddr, const QString& strId)
{
    STU_XML_ITEM stuFound;
    for (const STU_XML_ITEM& stuItem : listAddr) {
        if (stuItem.strId == strId)
            stuFound = stuItem;
    }
    return stuFound;
}

bool DecodeHistoryReply(const QByteArray& baFrame, quint32& nCode)
{
    if (baFrame.size() < 7 || quint8(baFrame.at(1)) != FUNC_READ)
        return false;
    nCode = 0;
    if (quint8(baFrame.at(2)) == 2)
        nCode = (quint32(quint8(baFrame.at(3))) << 8) | quint8(baFrame.at(4));
    return true;
}
