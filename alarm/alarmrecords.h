#ifndef ALARMRECORDS_H
#define ALARMRECORDS_H

#include "servodatactl.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct ServoReply;

// The ADDR entry with this id; the last one wins, none gives empty texts.
STU_XML_ITEM FindAlarmAddr(const QList<STU_XML_ITEM>& listAddr, const QString& strId);

// The alarm code of a reply read through the one reply check: the register of
// a one-register read answer. False for anything else (no answer, a refusal,
// another function or register count): no code is made up.
bool DecodeHistoryReply(const ServoReply& stuReply, quint32& nCode);

// How an alarm code that no ERRCODE entry names is shown.
QString UnknownAlarmText(quint32 nCode);

#endif // ALARMRECORDS_H
