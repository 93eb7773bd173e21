#ifndef ALARMRECORDS_H
#define ALARMRECORDS_H

#include "servodatactl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ServoReply;

// The ADDR entry with this id; the last one wins, none gives empty texts.
STU_XML_ITEM FindAlarmAddr(const QList<STU_XML_ITEM>& listAddr, const QString& strId);

// The alarm code of a reply read through the one reply check: the register of
// a one-register read answer. False for anything else (no answer, a refusal,
// another function or register count): no code is made up.
bool DecodeHistoryReply(const ServoReply& stuReply, quint32& nCode);

// How an alarm code that no ERRCODE entry names is shown.
QString UnknownAlarmText(quint32 nCode);

// The registers of the alarm history (RECADDRS to RECADDRE, lower-case hex
// without leading zeros, in order; none when the start lies after the end;
// never past the last register 0xFFFF). False when neither entry has an
// address: the history is then not read at all.
bool AlarmHistoryRegisters(const QList<STU_XML_ITEM>& listAddr, QStringList& listRegs);

// The lines a recorded code lists: the name of every ERRCODE entry that
// matches it; a code no entry names is listed as unknown, an empty record
// (0) lists nothing.
QStringList AlarmHistoryLines(const QList<STU_XML_ITEM>& listCodes, quint32 nCode);

// The register and value of a command entry (ERRORRESET, ERRORCLEAR): its
// addr, and its val as a decimal number (0 when it is none). False when the
// entry is missing or has no address.
bool AlarmCommand(
    const QList<STU_XML_ITEM>& listAddr, const QString& strId, QString& strAddr, int& nValue);

// The message line after the clear command: what the drive answered, or why
// it did not; bFailed tells which.
QString AlarmClearOutcome(const ServoReply& stuReply, bool& bFailed);

#endif // ALARMRECORDS_H
