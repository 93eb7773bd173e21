/*
 * Turns the STATUS section of a drive description into a JSON model of groups and keeps that model
 * current. Each group holds either one table item, whose rows start with an empty value cell, or a
 * list of switch items with lamp states. BuildStatusModel makes the model, and CarryStatusValues
 * copies shown values into a rebuilt one. UpdateWatchList keeps the ticked groups and rows,
 * FindWatchTarget turns an entry into an address and register count, and PlanStatusPoll packs
 * those targets into block reads. ApplyStatusPollReply slices each block answer per entry and
 * hands each slice to ApplyStatusReply, which writes into the group found by its stored id, not by
 * its position.
 */
#include "statusmodel.h"

#include "registertype.h"
#include "servoconv.h"
#include "servolanguage.h"
#include "servoreply.h"

#include <algorithm>

#include <QDomNodeList>
#include <QStringList>

namespace {

// Keys of the JSON model; several also name the attributes read from the description elements.
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kStyle = QStringLiteral("style");
const QString kAddr = QStringLiteral("addr");
const QString kData = QStringLiteral("data");
const QString kExtData = QStringLiteral("extData");
const QString kContents = QStringLiteral("contents");
const QString kHeaders = QStringLiteral("headers");
const QString kMask = QStringLiteral("mask");
const QString kCoef = QStringLiteral("coef");
const QString kUnit = QStringLiteral("unit");
const QString kRegType = QStringLiteral("regType");
const QString kGroup = QStringLiteral("group");
const QString kTable = QStringLiteral("table");
const QString kSwitch = QStringLiteral("switch");
const QString kCheckGroup = QStringLiteral("checkgroup");
const QString kIoGroup = QStringLiteral("iogroup");
const QString kListGroup = QStringLiteral("listgroup");

// Keys of the watch-list entry maps read by UpdateWatchList and FindWatchTarget.
const QString kChecked = QStringLiteral("checked");
const QString kGroupId = QStringLiteral("groupId");
const QString kChildType = QStringLiteral("childType");
const QString kChildStyle = QStringLiteral("childStyle");
const QString kRow = QStringLiteral("row");

// Payload bytes as one big-endian number; 0 when it does not fit 64 bits.
quint64 PayloadNumber(const QByteArray& baPayload)
{
    // Hex-encodes the bytes and parses that text in base 16, so bytes 0x12 0x34 give 0x1234; more
    // than eight bytes overflows the parse and yields 0.
    bool bOk = false;
    const quint64 nValue = QString::fromLatin1(baPayload.toHex()).toULongLong(&bOk, 16);
    return bOk ? nValue : 0;
}

// Builds one table item from every PARAM child of the group. Each param gets a display row (id,
// description, address, type, scaled min, scaled max, value cell at index 6) and, at the same
// index in extData, its raw attributes. FindWatchTarget and ApplyStatusReply later read both
// arrays by that shared row index.
QJsonObject BuildTableItem(const QDomElement& group)
{
    QJsonArray arrContents;
    QJsonArray arrExt;
    for (QDomElement param = group.firstChildElement(QStringLiteral("PARAM")); !param.isNull();
         param = param.nextSiblingElement(QStringLiteral("PARAM"))) {
        const QString strId = param.attribute(kId);
        const QString strName = DescText(param, kName);
        const QString strAddr = StripHexMark(param.attribute(kAddr));
        const QString strType = param.attribute(kType);
        const QString strCoef = param.attribute(kCoef);
        const QString strMin = param.attribute(QStringLiteral("min"));
        const QString strMax = param.attribute(QStringLiteral("max"));
        const QString strUnit = DescText(param, kUnit);
        // The value cell stays empty until the drive's first answer.
        arrContents.append(QJsonArray { strId, strName, strAddr, strType,
            FormatStatusRange(strMin, strCoef, strUnit),
            FormatStatusRange(strMax, strCoef, strUnit), QString() });
        // extData keeps the unscaled attributes so replies can be formatted later; regType is
        // stored as an int and read back through StatusRowType.
        arrExt.append(QJsonObject { { kId, strId }, { kName, strName }, { kAddr, strAddr },
            { kType, strType }, { kCoef, strCoef }, { QStringLiteral("min"), strMin },
            { QStringLiteral("max"), strMax }, { kUnit, strUnit },
            { kRegType, int(ParseRegType(strType)) } });
    }
    // Seven headers for the seven cells of each row; CarryStatusValues and ApplyStatusReply
    // require at least seven cells and treat index 6 as the value.
    const QJsonArray arrHeaders { QStringLiteral("ID"), QStringLiteral("Description"),
        QStringLiteral("Address"), QStringLiteral("Type"), QStringLiteral("Min"),
        QStringLiteral("Max"), QStringLiteral("Real") };
    const QJsonObject objData { { kHeaders, arrHeaders }, { kContents, arrContents },
        { kExtData, arrExt } };
    return QJsonObject { { kType, kTable }, { kStyle, kListGroup }, { kData, objData } };
}

// One switch item per PARAM child, whose id is the node's index among all child nodes, so
// non-element nodes still use up an index. Every lamp starts off: an iogroup gets one lamp per set
// bit of its mask, any other style exactly one.
QJsonArray BuildSwitchItems(const QDomElement& group, const QString& strStyle)
{
    QJsonArray arrItems;
    const QDomNodeList listNodes = group.childNodes();
    for (int k = 0; k < listNodes.count(); ++k) {
        const QDomElement param = listNodes.at(k).toElement();
        if (param.isNull() || param.tagName() != QLatin1String("PARAM"))
            continue;
        const QString strMask = StripHexMark(param.attribute(kMask));
        QJsonArray arrStates;
        // Mask "C" gives bits 3 and 2, so two lamps; a mask that does not parse gives an iogroup
        // no lamps at all.
        const int nLamps = strStyle == kIoGroup ? IoLampBits(strMask).size() : 1;
        for (int i = 0; i < nLamps; ++i)
            arrStates.append(false);
        const QString strName = DescText(param, kName);
        const QJsonObject objExt { { QStringLiteral("paramid"), param.attribute(kId) },
            { kName, strName }, { kMask, strMask } };
        // The parameter's id, name and mask sit in a one-element extData array; ApplyStatusReply
        // reads the mask from that first element.
        arrItems.append(QJsonObject { { kId, k }, { kType, kSwitch }, { kStyle, strStyle },
            { kName, strName }, { kData, arrStates }, { kExtData, QJsonArray { objExt } } });
    }
    return arrItems;
}

} // namespace

// Parses the mask as 32-bit hexadecimal and lists its set bits from bit 31 down, so "A3" gives 7,
// 5, 1, 0. A mask that does not parse gives an empty list.
QList<int> IoLampBits(const QString& strMask)
{
    bool bOk = false;
    const quint32 nMask = strMask.trimmed().toUInt(&bOk, 16);
    QList<int> listBits;
    if (!bOk)
        return listBits;
    for (int nBit = 31; nBit >= 0; --nBit) {
        if (nMask & (quint32(1) << nBit))
            listBits.append(nBit);
    }
    return listBits;
}

QString FormatStatusRange(const QString& strValue, const QString& strCoef, const QString& strUnit)
{
    // A value that does not parse counts as 0. A coefficient with a dot is multiplied in float and
    // printed with three decimals: value 25, coef "0.1", unit "V" give "2.500V".
    const qint64 nValue = strValue.trimmed().toLongLong();
    if (strCoef.contains(QLatin1Char('.'))) {
        const float fValue = float(nValue) * strCoef.trimmed().toFloat();
        return QString::number(double(fValue), 'f', 3) + strUnit;
    }
    // Otherwise the coefficient is taken as an integer (0 if it does not parse); if the 64-bit
    // product overflows, the double product is printed with no decimals instead.
    const qint64 nCoef = strCoef.trimmed().toLongLong();
    qint64 nProduct = 0;
    if (__builtin_mul_overflow(nValue, nCoef, &nProduct))
        return QString::number(double(nValue) * double(nCoef), 'f', 0) + strUnit;
    return QString::number(nProduct) + strUnit;
}

// Makes one group object per PARAMGROUP child, with id set to its index among all child nodes, so
// ids can skip numbers. Groups styled checkgroup or iogroup get their address and switch items;
// every other style, a missing one included, becomes a single table item.
QJsonArray BuildStatusModel(const QDomElement& status)
{
    QJsonArray arrModel;
    const QDomNodeList listNodes = status.childNodes();
    for (int i = 0; i < listNodes.count(); ++i) {
        const QDomElement group = listNodes.at(i).toElement();
        if (group.isNull() || group.tagName() != QLatin1String("PARAMGROUP"))
            continue;
        QJsonObject objGroup { { kId, i }, { kName, DescText(group, kName) }, { kType, kGroup } };
        const QString strStyle = group.attribute(kStyle);
        if (strStyle != kCheckGroup && strStyle != kIoGroup) {
            objGroup.insert(kData, QJsonArray { BuildTableItem(group) });
        } else {
            objGroup.insert(kAddr, StripHexMark(group.attribute(kAddr)));
            objGroup.insert(kData, BuildSwitchItems(group, strStyle));
        }
        arrModel.append(objGroup);
    }
    return arrModel;
}

// Walks both models by position and copies only where identity also matches: groups need equal
// ids, items equal type and style, table rows equal id and address cells. Switch states are copied
// only when the lamp counts agree, so a changed mask keeps the new all-off states. Entries beyond
// the shorter array stay as built.
QJsonArray CarryStatusValues(const QJsonArray& arrOld, QJsonArray arrNew)
{
    for (int g = 0; g < arrNew.size() && g < arrOld.size(); ++g) {
        const QJsonObject objOldGroup = arrOld.at(g).toObject();
        QJsonObject objGroup = arrNew.at(g).toObject();
        if (objOldGroup.value(kId) != objGroup.value(kId))
            continue;
        const QJsonArray arrOldItems = objOldGroup.value(kData).toArray();
        QJsonArray arrItems = objGroup.value(kData).toArray();
        for (int i = 0; i < arrItems.size() && i < arrOldItems.size(); ++i) {
            const QJsonObject objOld = arrOldItems.at(i).toObject();
            QJsonObject objItem = arrItems.at(i).toObject();
            if (objOld.value(kType) != objItem.value(kType)
                || objOld.value(kStyle) != objItem.value(kStyle))
                continue;
            if (objItem.value(kType).toString() == kSwitch) {
                if (objOld.value(kData).toArray().size() == objItem.value(kData).toArray().size())
                    objItem.insert(kData, objOld.value(kData));
            } else if (objItem.value(kType).toString() == kTable) {
                const QJsonArray arrOldRows
                    = objOld.value(kData).toObject().value(kContents).toArray();
                QJsonObject objData = objItem.value(kData).toObject();
                QJsonArray arrRows = objData.value(kContents).toArray();
                for (int r = 0; r < arrRows.size() && r < arrOldRows.size(); ++r) {
                    const QJsonArray arrOldCells = arrOldRows.at(r).toArray();
                    QJsonArray arrCells = arrRows.at(r).toArray();
                    // The same row: same id and address.
                    if (arrCells.size() < 7 || arrOldCells.size() < 7
                        || arrCells.at(0) != arrOldCells.at(0)
                        || arrCells.at(2) != arrOldCells.at(2))
                        continue;
                    // Only the value cell is carried; description, min and max keep the text of
                    // the new build.
                    arrCells[6] = arrOldCells.at(6);
                    arrRows[r] = arrCells;
                }
                // QJsonArray and QJsonObject hand out copies, so every edited level is written
                // back up to arrNew.
                objData.insert(kContents, arrRows);
                objItem.insert(kData, objData);
            }
            arrItems[i] = objItem;
        }
        objGroup.insert(kData, arrItems);
        arrNew[g] = objGroup;
    }
    return arrNew;
}

// A row without an integer regType reads as RegType::Unknown.
RegType StatusRowType(const QJsonObject& objRow)
{
    return RegType(objRow.value(kRegType).toInt(int(RegType::Unknown)));
}

// The raw value comes from RegRawValue by the row's type; the coefficient text decides the format.
// With a dot, the decimals shown equal the digits after the last dot: coef "0.01", raw 1234, unit
// "A" give "12.34A".
QString FormatStatusValue(const QJsonObject& objRow, const QByteArray& baPayload)
{
    const QString strCoef = objRow.value(kCoef).toString().trimmed();
    const QString strUnit = objRow.value(kUnit).toString();
    const qint64 nRaw = RegRawValue(StatusRowType(objRow), baPayload);
    const int nDot = strCoef.lastIndexOf(QLatin1Char('.'));
    // No dot means an integer coefficient, e.g. coef "10" and raw 7 give "70"; a coefficient that
    // does not parse gives 0.
    if (nDot < 0) {
        // Both factors fit 32 bits, so the 64-bit product cannot overflow (a 32-bit
        // product would wrap for large counters and show a wrong value).
        const qint64 nCoef = strCoef.toInt();
        return QString::number(nRaw * nCoef) + strUnit;
    }
    const int nDecimals = strCoef.size() - nDot - 1;
    return QString::number(strCoef.toDouble() * double(nRaw), 'f', nDecimals) + strUnit;
}

// A checkgroup gets one lamp, lit when any mask bit is set in the payload number, and off when the
// mask does not parse. An iogroup gets one lamp per set mask bit in IoLampBits order: mask "6" on
// payload 0x0004 gives true for bit 2, then false for bit 1. Any other style gives an empty array.
QJsonArray DecodeSwitchStates(
    const QString& strStyle, const QString& strMask, const QByteArray& baPayload)
{
    const quint64 nValue = PayloadNumber(baPayload);
    QJsonArray arrStates;
    if (strStyle == kCheckGroup) {
        bool bOk = false;
        const quint64 nMask = strMask.trimmed().toULongLong(&bOk, 16);
        arrStates.append(bOk && (nValue & nMask) != 0);
    } else if (strStyle == kIoGroup) {
        for (int nBit : IoLampBits(strMask))
            arrStates.append(((nValue >> nBit) & 1) != 0);
    }
    return arrStates;
}

// Entries are maps with groupId, row and childType. Any table entry with the tick's group and row
// is removed first, and a checked row tick re-adds it, so a row appears at most once and unticking
// drops it. A table group tick (row −1) only sets checked on that group's table entries. A switch
// tick sets checked on existing switch entries of its group, so unticking keeps the entry with
// checked false.
void UpdateWatchList(QList<QVariantMap>& listWatch, bool bChecked, const QVariantMap& map)
{
    const int nGroupId = map.value(kGroupId).toInt();
    const int nRow = map.value(kRow).toInt();
    const QString strType = map.value(kChildType).toString();
    bool bSwitchFound = false;
    // i advances only when nothing was removed, since removeAt shifts the next entry into slot i.
    for (int i = 0; i < listWatch.size();) {
        QVariantMap& mapEntry = listWatch[i];
        const bool bSameGroup = mapEntry.value(kGroupId).toInt() == nGroupId;
        const QString strEntryType = mapEntry.value(kChildType).toString();
        if (strEntryType == kTable) {
            if (bSameGroup && mapEntry.value(kRow).toInt() == nRow) {
                listWatch.removeAt(i);
                continue;
            }
            if (bSameGroup && nRow == -1)
                mapEntry.insert(kChecked, bChecked);
        } else if (strEntryType == kSwitch && bSameGroup && strType == kSwitch) {
            // A switch entry only answers to its own box; a row tick on a group id
            // that was a switch group under another drive model gets its own entry.
            mapEntry.insert(kChecked, bChecked);
            bSwitchFound = true;
        }
        ++i;
    }
    // Nothing is added on an untick or when a switch entry for the group already existed.
    if (bSwitchFound || !bChecked)
        return;
    // Only a table row or a switch gets a new entry, a copy of the tick's map with checked set
    // true; a group tick on a table never adds one.
    if ((strType == kTable && nRow != -1) || strType == kSwitch) {
        QVariantMap mapNew = map;
        mapNew.insert(kChecked, true);
        listWatch.append(mapNew);
    }
}

// Linear search by stored id, since ids are node indexes and need not equal the array index; only
// objects typed group match.
int FindStatusGroup(const QJsonArray& arrModel, int nGroupId)
{
    for (int i = 0; i < arrModel.size(); ++i) {
        const QJsonObject objGroup = arrModel.at(i).toObject();
        if (objGroup.value(kId).toInt(-1) == nGroupId && objGroup.value(kType).toString() == kGroup)
            return i;
    }
    return -1;
}

// Looks up the entry's group, then takes the first item fitting the entry's kind. A table entry
// takes its row's address from extData and a register count from the row's type; a negative row or
// one past the end fails. A switch entry takes the group's address and one register. False when
// nothing fits or the address is blank after trimming.
bool FindWatchTarget(
    const QJsonArray& arrModel, const QVariantMap& mapEntry, STU_STATUS_TARGET& stuTarget)
{
    const int nIndex = FindStatusGroup(arrModel, mapEntry.value(kGroupId).toInt());
    if (nIndex < 0)
        return false;
    const QJsonObject objGroup = arrModel.at(nIndex).toObject();
    const bool bTable = mapEntry.value(kChildType).toString() == kTable;
    const int nRow = mapEntry.value(kRow).toInt();
    const QJsonArray arrItems = objGroup.value(kData).toArray();
    for (const QJsonValue& value : arrItems) {
        const QJsonObject objItem = value.toObject();
        const QString strType = objItem.value(kType).toString();
        if (bTable && strType == kTable && nRow >= 0) {
            const QJsonArray arrExt = objItem.value(kData).toObject().value(kExtData).toArray();
            if (nRow >= arrExt.size())
                return false;
            const QJsonObject objRow = arrExt.at(nRow).toObject();
            stuTarget.strAddr = objRow.value(kAddr).toString().trimmed();
            // The type's register count sets how many registers the poll reads for this row.
            stuTarget.nCount = RegTypeInfoOf(StatusRowType(objRow)).nRegisters;
            stuTarget.strChildType = kTable;
            stuTarget.strChildStyle = objItem.value(kStyle).toString();
            return !stuTarget.strAddr.isEmpty();
        }
        if (!bTable && strType == kSwitch) {
            stuTarget.strAddr = objGroup.value(kAddr).toString().trimmed();
            stuTarget.nCount = 1;
            stuTarget.strChildType = kSwitch;
            // The group's current style: it may differ from the entry's after a
            // change of drive model, and the reply is decoded by what is shown now.
            stuTarget.strChildStyle = objItem.value(kStyle).toString();
            return !stuTarget.strAddr.isEmpty();
        }
    }
    return false;
}

// Updates every item in the group whose style equals the record's child style. A table item gets
// value cell 6 of row nRow formatted from the payload; a switch item gets lamp states decoded with
// its own mask. A row the table lacks aborts with −1 before anything is written back.
int ApplyStatusReply(
    QJsonArray& arrModel, const STU_STATUS_CTL& stuStatus, const ServoReply& stuReply)
{
    // Only a read answer counts, and negative group ids are never looked up.
    if (!stuReply.IsAnswer() || stuReply.nFunc != FUNC_READ || stuStatus.nGroupId < 0)
        return -1;
    const QByteArray& baPayload = stuReply.baData;
    const int nIndex = FindStatusGroup(arrModel, stuStatus.nGroupId);
    if (nIndex < 0)
        return -1;
    QJsonObject objGroup = arrModel.at(nIndex).toObject();
    QJsonArray arrItems = objGroup.value(kData).toArray();
    if (arrItems.isEmpty())
        return -1;
    for (int i = 0; i < arrItems.size(); ++i) {
        QJsonObject objItem = arrItems.at(i).toObject();
        const QString strType = objItem.value(kType).toString();
        const QString strStyle = objItem.value(kStyle).toString();
        if (strStyle != stuStatus.strChildStyle)
            continue;
        if (strType == kTable) {
            // A table item needs a row index; a record with row below 0 skips it.
            if (stuStatus.nRow < 0)
                continue;
            QJsonObject objData = objItem.value(kData).toObject();
            const QJsonArray arrExt = objData.value(kExtData).toArray();
            QJsonArray arrContents = objData.value(kContents).toArray();
            // A row this table does not have: a reply meant for another drive model.
            if (stuStatus.nRow >= arrExt.size() || stuStatus.nRow >= arrContents.size())
                return -1;
            const QJsonObject objRow = arrExt.at(stuStatus.nRow).toObject();
            if (objRow.isEmpty())
                return -1;
            QJsonArray arrCells = arrContents.at(stuStatus.nRow).toArray();
            if (arrCells.size() < 7)
                return -1;
            arrCells[6] = FormatStatusValue(objRow, baPayload);
            arrContents[stuStatus.nRow] = arrCells;
            objData.insert(kContents, arrContents);
            objItem.insert(kData, objData);
        } else if (strType == kSwitch) {
            // The mask comes from the first extData element, where BuildSwitchItems put it.
            const QJsonObject objExt = objItem.value(kExtData).toArray().at(0).toObject();
            objItem.insert(
                kData, DecodeSwitchStates(strStyle, objExt.value(kMask).toString(), baPayload));
        } else {
            continue;
        }
        arrItems[i] = objItem;
    }
    // The index is returned even when no item's style matched; the group is then written back
    // unchanged.
    objGroup.insert(kData, arrItems);
    arrModel[nIndex] = objGroup;
    return nIndex;
}

// Sorts the targets by address, hands their register counts to PlanReadBlocks, and maps each block
// back to the records of the items it covers.
QList<STU_STATUS_POLL> PlanStatusPoll(
    const QList<QPair<STU_STATUS_CTL, STU_STATUS_TARGET>>& listPolled, int nMaxBlock,
    const std::function<bool(const ReadBlock&)>& fnSingly)
{
    // By address, so that entries ticked in any order still make blocks.
    QList<QPair<STU_STATUS_CTL, STU_STATUS_TARGET>> listSorted = listPolled;
    // stable_sort keeps tick order among equal addresses; targets whose address does not parse
    // sort after all that do.
    std::stable_sort(listSorted.begin(), listSorted.end(), [](const auto& a, const auto& b) {
        quint16 nA = 0;
        quint16 nB = 0;
        const bool bA = ReadAddress(a.second.strAddr, nA);
        const bool bB = ReadAddress(b.second.strAddr, nB);
        return bA != bB ? bA : nA < nB;
    });
    QList<ReadItem> listItems;
    for (const auto& polled : qAsConst(listSorted))
        listItems.append(ReadItem { polled.second.strAddr, polled.second.nCount });
    // Without a callback the overload that takes none is used.
    const QList<ReadBlock> listBlocks = fnSingly ? PlanReadBlocks(listItems, nMaxBlock, fnSingly)
                                                 : PlanReadBlocks(listItems, nMaxBlock);
    QList<STU_STATUS_POLL> listPolls;
    for (const ReadBlock& block : listBlocks) {
        STU_STATUS_POLL stuPoll;
        stuPoll.strAddr = block.strAddr;
        stuPoll.nRegisters = block.nRegisters;
        // nFirst and nItems index listSorted and listItems alike, since listItems was built from
        // listSorted in order; each entry keeps its own register count for slicing the reply.
        for (int i = block.nFirst; i < block.nFirst + block.nItems; ++i)
            stuPoll.listEntries.append(
                qMakePair(listSorted.at(i).first, listItems.at(i).nRegisters));
        listPolls.append(stuPoll);
    }
    return listPolls;
}

// Rejects the reply unless it is a read answer of exactly the poll's register count. The payload
// is then cut in entry order, two bytes per register: entries of 2 and 1 registers take bytes 0–3
// and 4–5. Each slice goes through ApplyStatusReply as a reply of its own, and only entries it
// accepted are returned.
QList<QPair<int, STU_STATUS_CTL>> ApplyStatusPollReply(
    QJsonArray& arrModel, const STU_STATUS_POLL& stuPoll, const ServoReply& stuReply)
{
    QList<QPair<int, STU_STATUS_CTL>> listChanged;
    if (!stuReply.IsAnswer() || stuReply.nFunc != FUNC_READ
        || stuReply.RegisterCount() != stuPoll.nRegisters)
        return listChanged;
    int nOffset = 0;
    for (const auto& entry : stuPoll.listEntries) {
        // The copy keeps the reply's function code and answer state; only its data is replaced.
        ServoReply stuPart = stuReply;
        stuPart.baData = stuReply.baData.mid(nOffset, 2 * entry.second);
        nOffset += 2 * entry.second;
        const int nIndex = ApplyStatusReply(arrModel, entry.first, stuPart);
        if (nIndex >= 0)
            listChanged.append(qMakePair(nIndex, entry.first));
    }
    return listChanged;
}
