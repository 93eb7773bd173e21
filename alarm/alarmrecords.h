#ifndef ALARMRECORDS_H
#define ALARMRECORDS_H

#include "servodatactl.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The ADDR entry with this id; the last one wins, none gives empty texts.
STU_XML_ITEM FindAlarmAddr(const QList<STU_XML_ITEM>& listAddr, const QString& strId);

// Code of an alarm history reply: the two data bytes big-endian when the byte
// count is 2, otherwise 0. False when the frame is no read reply of 7 or more bytes.
bool DecodeHistoryReply(const QByteArray& baFrame, quint32& nCode);

#endif // ALARMRECORDS_H
