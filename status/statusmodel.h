#ifndef STATUSMODEL_H
#define STATUSMODEL_H

#include "readblocks.h"
#include "registertype.h"
#include "servorecords.h"

#include <QByteArray>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

struct ServoReply;

// The status page's in-memory model of the STATUS section and what works on it
// without widgets: building, watch-list upkeep, poll targets and reply decoding.

// Lamps of an "iogroup" item: the bit numbers (15 = leftmost) of the set bits of
// the hexadecimal mask, from the most significant down; one lamp per bit.
QList<int> IoLampBits(const QString& strMask);

// Min/Max column text: raw decimal value times coef, three decimals when the
// coefficient is a decimal fraction, an integer otherwise, then the unit.
QString FormatStatusRange(const QString& strValue, const QString& strCoef, const QString& strUnit);

// The whole STATUS section as an array of group objects (id = index among all
// child nodes of STATUS, comments included). Names and units are in the
// interface's language where the description file gives one.
QJsonArray BuildStatusModel(const QDomElement& status);

// arrNew (the same section built again, e.g. in another language) with the
// values shown in arrOld: lamp states and the value cells of table rows, for
// the groups, items and rows both have alike.
QJsonArray CarryStatusValues(const QJsonArray& arrOld, QJsonArray arrNew);

// The register type of a table row (its extData object), parsed from the row's
// type text when the model was built and kept under the key "regType".
RegType StatusRowType(const QJsonObject& objRow);

// "Real" column text of a table row (its extData object) for a reply payload,
// read by the row's register type (RegRawValue: another payload length than
// the type's reads as one plain number).
QString FormatStatusValue(const QJsonObject& objRow, const QByteArray& baPayload);

// Lamp states of a switch item for a register payload.
QJsonArray DecodeSwitchStates(
    const QString& strStyle, const QString& strMask, const QByteArray& baPayload);

// Applies one user tick (group box or table row) to the watch list.
void UpdateWatchList(QList<QVariantMap>& listWatch, bool bChecked, const QVariantMap& map);

// What one watch entry reads in the current model.
struct STU_STATUS_TARGET
{
    QString strAddr;
    int nCount = 1;
    QString strChildType;
    QString strChildStyle;
};

// Finds the register a watch entry polls. False when its group, its table row or
// its switch group no longer exists in the model (an entry left over from
// another drive model), or when the target has no address.
bool FindWatchTarget(
    const QJsonArray& arrModel, const QVariantMap& mapEntry, STU_STATUS_TARGET& stuTarget);

// Puts the registers of one status reply (read through the one reply check) into
// the model. Returns the index of the group that changed, or -1 when the reply
// is dropped (no read answer, unknown group, or a row the current table does
// not have).
int ApplyStatusReply(
    QJsonArray& arrModel, const STU_STATUS_CTL& stuStatus, const ServoReply& stuReply);

// One request of a status poll: the watch entries whose registers follow each
// other, read as one block (or one entry alone).
struct STU_STATUS_POLL
{
    QString strAddr;
    int nRegisters = 0;
    // Each entry's reply record and register count, in register order.
    QList<QPair<STU_STATUS_CTL, int>> listEntries;
};

// Groups the polled entries (their records and targets) into requests of at
// most nMaxBlock registers, by address; fnSingly picks blocks to read entry by entry.
QList<STU_STATUS_POLL> PlanStatusPoll(
    const QList<QPair<STU_STATUS_CTL, STU_STATUS_TARGET>>& listPolled, int nMaxBlock,
    const std::function<bool(const ReadBlock&)>& fnSingly = nullptr);

// Puts the answer to a poll request into the model, each entry from its own
// registers. Returns the entries that changed their group, with the group's
// index (none when the reply is no read answer of the poll's length).
QList<QPair<int, STU_STATUS_CTL>> ApplyStatusPollReply(
    QJsonArray& arrModel, const STU_STATUS_POLL& stuPoll, const ServoReply& stuReply);

// The group object with this id, or -1.
int FindStatusGroup(const QJsonArray& arrModel, int nGroupId);

#endif // STATUSMODEL_H
