/*
 * Converts the ADJUST section of the description file into a JSON model, and supplies the path
 * lookup, value conversion and reply decoding the debug page uses. BuildAdjustModel makes one
 * group node per PARAMGROUP and one item per PARAM, with ids taken from the child's position.
 * FindNodeByPath and SetNodeData reach the nodes through '|'-separated id paths. Check and combo
 * box data are kept as the text "state;caption,caption" or "index;entry,…", which CheckDataText
 * and ComboDataText build and SplitCheckData and SplitComboData split back. EditEntryToRaw and
 * EditDisplayText convert between register values and shown figures through coef.
 */
#include "dubegmodel.h"

#include "servoconv.h"
#include "servolanguage.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QCoreApplication>
#include <QDomNodeList>
#include <QRegularExpression>
#include <cmath>

static QJsonObject BuildItem(const QDomElement& param, int nId)
{
    QJsonObject item;
    item.insert(QStringLiteral("name"), DescText(param, QStringLiteral("name")));
    // The address is kept as text without its hex mark, for IsRegisterAddr to check later.
    item.insert(QStringLiteral("addr"), StripHexMark(param.attribute(QStringLiteral("addr"))));
    item.insert(QStringLiteral("id"), nId);

    // The first recognised child decides the kind; children of another kind
    // after it are ignored, and list entries are kept wherever they stand.
    QString strType;
    QString strData;
    QString strVal;
    QStringList listNames, listVals;
    bool bAnyElement = false;
    // For SWITCH followed by OPTION the node is a checkbox and the OPTION is dropped; for OPTION,
    // OPTION, BUTTON it is a combo box with two entries.
    for (QDomElement child = param.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        bAnyElement = true;
        const QString strTag = child.tagName();
        if (strTag == QLatin1String("BUTTON")) {
            if (!strType.isEmpty())
                continue;
            strType = QStringLiteral("button");
            strData = DescText(child, QStringLiteral("name"));
            strVal = child.attribute(QStringLiteral("val"));
        } else if (strTag == QLatin1String("SWITCH")) {
            if (!strType.isEmpty())
                continue;
            strType = QStringLiteral("checkbox");
            strData = SwitchDataText(
                DescText(child, QStringLiteral("off")), DescText(child, QStringLiteral("on")));
        } else if (strTag == QLatin1String("OPTION")) {
            if (strType.isEmpty())
                strType = QStringLiteral("combobox");
            else if (strType != QLatin1String("combobox"))
                continue;
            listNames.append(DescText(child, QStringLiteral("name")));
            listVals.append(child.attribute(QStringLiteral("val")));
        }
    }
    // A PARAM without child elements is an entry field starting at raw value 0. One whose children
    // all have unknown tags gets an empty type, and BuildControl makes no control for it.
    if (!bAnyElement) {
        strType = QStringLiteral("edit");
        strData = QStringLiteral("0");
    } else if (strType == QLatin1String("combobox")) {
        // A combo box starts at index 0, and its values are joined in entry order, so entry n
        // writes the n-th value.
        strData = ComboDataText(0, listNames);
        strVal = listVals.join(QLatin1Char(','));
    }

    item.insert(QStringLiteral("type"), strType);
    item.insert(QStringLiteral("data"), strData);
    // Only buttons and combo boxes get a val key; a checkbox takes its write value from its
    // captions.
    if (strType == QLatin1String("button") || strType == QLatin1String("combobox"))
        item.insert(QStringLiteral("val"), strVal);
    item.insert(QStringLiteral("coef"), param.attribute(QStringLiteral("coef")));
    // The page asks for the password only when this attribute is the exact text "true".
    item.insert(QStringLiteral("psw"), param.attribute(QStringLiteral("pas")));
    return item;
}

QJsonArray BuildAdjustModel(const QDomElement& adjust)
{
    QJsonArray model;
    const QDomNodeList listGroups = adjust.childNodes();
    // Ids are child positions that also count text, comment and other-tag nodes. They can have
    // gaps, but stay the same as long as the file is unchanged.
    for (int i = 0; i < listGroups.size(); ++i) {
        const QDomElement group = listGroups.at(i).toElement();
        if (group.isNull() || group.tagName() != QLatin1String("PARAMGROUP"))
            continue;
        QJsonArray arrItems;
        const QDomNodeList listParams = group.childNodes();
        for (int j = 0; j < listParams.size(); ++j) {
            const QDomElement param = listParams.at(j).toElement();
            if (param.isNull() || param.tagName() != QLatin1String("PARAM"))
                continue;
            arrItems.append(BuildItem(param, j));
        }
        QJsonObject objGroup;
        objGroup.insert(QStringLiteral("name"), DescText(group, QStringLiteral("name")));
        objGroup.insert(QStringLiteral("type"), QStringLiteral("group"));
        objGroup.insert(QStringLiteral("id"), i);
        objGroup.insert(QStringLiteral("data"), arrItems);
        model.append(objGroup);
    }
    return model;
}

QJsonArray CarryAdjustState(const QJsonArray& current, const QJsonArray& fresh)
{
    QJsonArray result;
    // For each fresh node, the old node with the same id at the same level is looked up; if
    // several share the id, the last one wins.
    for (const QJsonValue& value : fresh) {
        QJsonObject node = value.toObject();
        const QJsonValue id = node.value(QStringLiteral("id"));
        const QString strType = node.value(QStringLiteral("type")).toString();
        QJsonObject old;
        for (const QJsonValue& candidate : current) {
            if (candidate.toObject().value(QStringLiteral("id")) == id)
                old = candidate.toObject();
        }
        const QJsonValue oldData = old.value(QStringLiteral("data"));
        // Names and captions always come from the fresh model; only the state is carried over.
        if (old.value(QStringLiteral("type")).toString() != strType) {
            // A node of another kind (or none) at the same place keeps its fresh state.
        } else if (strType == QLatin1String("group")) {
            node.insert(QStringLiteral("data"),
                CarryAdjustState(oldData.toArray(), node.value(QStringLiteral("data")).toArray()));
        } else if (strType == QLatin1String("edit")) {
            // An entry field keeps its old raw value, usually the last value read from the drive.
            node.insert(QStringLiteral("data"), oldData);
        } else if (strType == QLatin1String("checkbox")) {
            int nOld = 0, nFresh = 0;
            QStringList listOld, listCaptions;
            SplitCheckData(oldData.toString(), nOld, listOld);
            SplitCheckData(node.value(QStringLiteral("data")).toString(), nFresh, listCaptions);
            // Old "1;a,b" with fresh "0;c,d" gives "1;c,d".
            node.insert(QStringLiteral("data"), CheckDataText(nOld != 0, listCaptions));
        } else if (strType == QLatin1String("combobox")) {
            int nOld = 0, nFresh = 0;
            QStringList listOld, listEntries;
            SplitComboData(oldData.toString(), nOld, listOld);
            SplitComboData(node.value(QStringLiteral("data")).toString(), nFresh, listEntries);
            // The old index is kept only while the fresh list is long enough for it; otherwise the
            // fresh index 0 stays.
            if (nOld >= 0 && nOld < listEntries.size())
                node.insert(QStringLiteral("data"), ComboDataText(nOld, listEntries));
        }
        result.append(node);
    }
    return result;
}

QString JoinNodePath(const QString& strParent, int nId)
{
    return strParent + QLatin1Char('|') + QString::number(nId);
}

static QStringList PathParts(const QString& strPath)
{
    // Empty parts are skipped, so "||2|5" gives "2" and "5".
    return strPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

static int IndexOfId(const QJsonArray& nodes, const QString& strId)
{
    bool bOk = false;
    const int nId = strId.toInt(&bOk);
    if (!bOk)
        return -1;
    for (int i = 0; i < nodes.size(); ++i) {
        const QJsonValue id = nodes.at(i).toObject().value(QStringLiteral("id"));
        // Ids have to be JSON numbers; a node without an id never matches.
        if (id.isDouble() && id.toInt() == nId)
            return i;
    }
    return -1;
}

bool FindNodeByPath(const QJsonArray& model, const QString& strPath, QJsonObject& node)
{
    const QStringList listParts = PathParts(strPath);
    if (listParts.isEmpty())
        return false;
    // Each step goes down into the found node's data array, so a path that runs through a leaf
    // fails.
    QJsonArray level = model;
    for (int k = 0; k < listParts.size(); ++k) {
        const int nIndex = IndexOfId(level, listParts.at(k));
        if (nIndex < 0)
            return false;
        const QJsonObject found = level.at(nIndex).toObject();
        if (k == listParts.size() - 1) {
            node = found;
            return true;
        }
        const QJsonValue data = found.value(QStringLiteral("data"));
        if (!data.isArray())
            return false;
        level = data.toArray();
    }
    return false;
}

// The JSON containers are values, so each level is changed in a copy and written back with replace
// on the way up. A failure at any depth returns before any replace, which leaves the model
// unchanged.
static bool SetDataAt(
    QJsonArray& level, const QStringList& listParts, int k, const QJsonValue& data)
{
    const int nIndex = IndexOfId(level, listParts.at(k));
    if (nIndex < 0)
        return false;
    QJsonObject node = level.at(nIndex).toObject();
    if (k == listParts.size() - 1) {
        node.insert(QStringLiteral("data"), data);
    } else {
        const QJsonValue children = node.value(QStringLiteral("data"));
        if (!children.isArray())
            return false;
        QJsonArray arrChildren = children.toArray();
        if (!SetDataAt(arrChildren, listParts, k + 1, data))
            return false;
        node.insert(QStringLiteral("data"), arrChildren);
    }
    level.replace(nIndex, node);
    return true;
}

bool SetNodeData(QJsonArray& model, const QString& strPath, const QJsonValue& data)
{
    const QStringList listParts = PathParts(strPath);
    if (listParts.isEmpty())
        return false;
    return SetDataAt(model, listParts, 0, data);
}

bool ParseCoef(const QString& strCoef, double& dCoef)
{
    bool bOk = false;
    dCoef = strCoef.trimmed().toDouble(&bOk);
    // Zero, NaN and infinity are refused, since the entry is divided by coef.
    return bOk && std::isfinite(dCoef) && dCoef != 0.0;
}

QString EditDisplayText(const QString& strData, const QString& strCoef)
{
    double dCoef = 0;
    if (!ParseCoef(strCoef, dCoef))
        return QString();
    // Data "250" with coef "0.1" shows 25. Non-numeric data reads as 0, and 'g' with six digits
    // switches large values to exponent form.
    return QString::number(double(strData.toLongLong()) * dCoef, 'g', 6);
}

EditEntry EditEntryToRaw(const QString& strEntry, const QString& strCoef, int& nRaw)
{
    double dCoef = 0;
    if (!ParseCoef(strCoef, dCoef))
        return EditEntry::BadCoef;
    bool bOk = true;
    // An empty entry writes 0; a number beyond int range fails toInt and counts as out of range.
    const int nEntry = strEntry.isEmpty() ? 0 : strEntry.toInt(&bOk);
    if (!bOk)
        return EditEntry::OutOfRange;
    // Adding 0.5 before truncating rounds the non-negative results to nearest: entry 7 with coef 2
    // gives 3.5 + 0.5 = 4.
    const double dRaw = std::trunc(double(nEntry) / dCoef + 0.5);
    // One register holds 16 bits; anything wider would be cut silently on the wire.
    if (!std::isfinite(dRaw) || dRaw < -32768.0 || dRaw > 65535.0)
        return EditEntry::OutOfRange;
    nRaw = int(dRaw);
    return EditEntry::Ok;
}

void SplitCheckData(const QString& strData, int& nState, QStringList& listCaptions)
{
    const int nSemi = strData.indexOf(QLatin1Char(';'));
    // Without a ';' the whole text is the state; a non-number reads as 0, which is off.
    nState = strData.left(nSemi < 0 ? strData.size() : nSemi).toInt();
    listCaptions = nSemi < 0 ? QStringList() : strData.mid(nSemi + 1).split(QLatin1Char(','));
    // There are always at least two captions, so CheckCaption and CheckWriteValue can index 0 and
    // 1.
    while (listCaptions.size() < 2)
        listCaptions.append(QString());
}

void SplitComboData(const QString& strData, int& nIndex, QStringList& listEntries)
{
    const int nSemi = strData.indexOf(QLatin1Char(';'));
    nIndex = strData.left(nSemi < 0 ? strData.size() : nSemi).toInt();
    // Unlike the checkbox form, the entry list can be empty: text without a ';' gives no entries.
    listEntries = nSemi < 0 ? QStringList() : strData.mid(nSemi + 1).split(QLatin1Char(','));
}

QString SwitchDataText(const QString& strOff, const QString& strOn)
{
    return CheckDataText(false, { strOff, strOn });
}

QString CheckDataText(bool bChecked, const QStringList& listCaptions)
{
    return (bChecked ? QStringLiteral("1;") : QStringLiteral("0;"))
        + listCaptions.join(QLatin1Char(','));
}

QString ComboDataText(int nIndex, const QStringList& listEntries)
{
    return QString::number(nIndex) + QLatin1Char(';') + listEntries.join(QLatin1Char(','));
}

QString CheckCaption(const QString& strData)
{
    int nState = 0;
    QStringList listCaptions;
    SplitCheckData(strData, nState, listCaptions);
    // State 0 picks the first caption, and any other state the second.
    return listCaptions.at(nState != 0 ? 1 : 0);
}

bool CheckWriteValue(const QString& strOldData, const QString& strNewData, int& nValue)
{
    int nState = 0, nOldState = 0;
    QStringList listNew, listCaptions;
    SplitCheckData(strNewData, nState, listNew);
    SplitCheckData(strOldData, nOldState, listCaptions);
    // The state comes from the new data and the captions from the old. The number before the
    // caption's dash is the value written.
    return CaptionValue(listCaptions.at(nState != 0 ? 1 : 0), nValue);
}

bool ComboWriteValue(const QString& strVals, const QString& strNewData, int& nValue)
{
    int nIndex = 0;
    QStringList listEntries;
    SplitComboData(strNewData, nIndex, listEntries);
    return ComboValue(strVals, nIndex, nValue);
}

bool CaptionValue(const QString& strCaption, int& nValue)
{
    const int nDash = strCaption.indexOf(QLatin1Char('-'));
    // The dash has to follow at least one character: "1-x" gives 1, while "-x" and "x" fail.
    if (nDash <= 0)
        return false;
    bool bOk = false;
    nValue = strCaption.left(nDash).trimmed().toInt(&bOk);
    return bOk;
}

bool ComboValue(const QString& strVals, int nIndex, int& nValue)
{
    const QStringList listVals = strVals.split(QLatin1Char(','));
    // The index has to fall within the values, so "0,1,2" accepts indexes 0 to 2.
    if (nIndex < 0 || nIndex >= listVals.size())
        return false;
    bool bOk = false;
    nValue = listVals.at(nIndex).trimmed().toInt(&bOk);
    return bOk;
}

bool IsRegisterAddr(const QString& strAddr)
{
    // One to four hex digits fit a 16-bit register address; blanks at the ends are ignored.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
    return re.match(strAddr.trimmed()).hasMatch();
}

bool DecodeReadReply(const ServoReply& stuReply, quint32& nValue)
{
    // Only an answer to a read of exactly one register is decoded, and its first word becomes the
    // value.
    if (!stuReply.IsAnswer() || stuReply.nFunc != FUNC_READ || stuReply.RegisterCount() != 1)
        return false;
    nValue = stuReply.Word(0);
    return true;
}

bool DecodeWriteAck(const ServoReply& stuReply)
{
    return stuReply.IsAnswer() && stuReply.nFunc == FUNC_WRITE_ONE;
}

QString DubegFailureText(const QString& strName, bool bWrite, const ServoReply& stuReply)
{
    // The translation files have to use the context "DubegModel" for these texts.
    return (bWrite ? QCoreApplication::translate("DubegModel", "%1 写数据失败：%2")
                   : QCoreApplication::translate("DubegModel", "%1 读数据失败：%2"))
        .arg(strName, stuReply.FailureText());
}
