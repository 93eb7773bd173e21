/*
 * Converts the MONITOR element of a description file into a JSON array of group objects, reading
 * CHANNEL and ADDR children into one object per entry. It offers lookups over that array: a
 * group's data by name, the channel list, and a register by id. ScopeChannelLabel and
 * ScopeChannelMask derive the listed text and the capture's mask bits from the chosen entries.
 */
#include "scopemodel.h"

#include "scopestream.h"
#include "servoconv.h"
#include "servolanguage.h"

#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QDomNodeList>

namespace {
QJsonObject ReadChannel(const QDomElement& elem)
{
    QJsonObject obj;
    // These attributes are copied as strings as they stand; an absent one becomes the empty string
    // QDomElement::attribute returns by default.
    for (const char* pszKey : { "id", "type", "coef", "min", "max" })
        obj.insert(QLatin1String(pszKey), elem.attribute(QLatin1String(pszKey)));
    // Name and unit in the interface's language where the file has it.
    obj.insert(QStringLiteral("name"), DescText(elem, QStringLiteral("name")));
    obj.insert(QStringLiteral("unit"), DescText(elem, QStringLiteral("unit")));
    // The address is stored without its H/h mark; ScopeChannelLabel puts an upper-case H back when
    // it shows it.
    obj.insert(QStringLiteral("addr"), StripHexMark(elem.attribute(QStringLiteral("addr"))));
    return obj;
}

QJsonObject ReadAddr(const QDomElement& elem)
{
    QJsonObject obj;
    const QString strId = elem.attribute(QStringLiteral("id"));
    obj.insert(QStringLiteral("id"), strId);
    obj.insert(QStringLiteral("name"), elem.attribute(QStringLiteral("name")));
    obj.insert(QStringLiteral("addr"), StripHexMark(elem.attribute(QStringLiteral("addr"))));
    // Only the start and stop registers get a val; the other register objects have no such key.
    if (strId == ScopeReg::CtrlStart || strId == ScopeReg::CtrlStop)
        obj.insert(QStringLiteral("val"), StripHexMark(elem.attribute(QStringLiteral("val"))));
    return obj;
}
} // namespace

QJsonArray BuildMonitorModel(const QDomElement& elemMonitor)
{
    QJsonArray jsonModel;
    const QDomNodeList nodes = elemMonitor.childNodes();
    // Non-element children such as comments are skipped, yet id is still the child's position in
    // childNodes, so ids can have gaps.
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomElement elemGroup = nodes.at(i).toElement();
        if (elemGroup.isNull())
            continue;
        QJsonObject jsonGroup;
        jsonGroup.insert(QStringLiteral("name"), elemGroup.tagName());
        jsonGroup.insert(QStringLiteral("type"), QStringLiteral("group"));
        jsonGroup.insert(QStringLiteral("id"), i);
        QString strChildTag;
        // A group with any other tag is kept with name, type and id but no data key, so
        // MonitorGroupData gives an empty array for it.
        if (elemGroup.tagName() == QLatin1String("CHANNELS"))
            strChildTag = QStringLiteral("CHANNEL");
        else if (elemGroup.tagName() == QLatin1String("ADDRESSES"))
            strChildTag = QStringLiteral("ADDR");
        if (!strChildTag.isEmpty()) {
            QJsonArray jsonData;
            for (QDomElement elem = elemGroup.firstChildElement(strChildTag); !elem.isNull();
                 elem = elem.nextSiblingElement(strChildTag))
                jsonData.append(
                    strChildTag == QLatin1String("CHANNEL") ? ReadChannel(elem) : ReadAddr(elem));
            jsonGroup.insert(QStringLiteral("data"), jsonData);
        }
        jsonModel.append(jsonGroup);
    }
    return jsonModel;
}

QJsonArray MonitorGroupData(const QJsonArray& jsonModel, const QString& strGroup)
{
    for (const QJsonValue& value : jsonModel) {
        const QJsonObject obj = value.toObject();
        // The first group with that name wins; a later group of the same name is never reached.
        if (obj.value(QStringLiteral("name")).toString() == strGroup)
            return obj.value(QStringLiteral("data")).toArray();
    }
    return {};
}

QJsonArray MonitorChannels(const QJsonArray& jsonModel)
{
    return MonitorGroupData(jsonModel, QStringLiteral("CHANNELS"));
}

QJsonObject MonitorRegister(const QJsonArray& jsonModel, const QString& strId)
{
    for (const QJsonValue& value : MonitorGroupData(jsonModel, QStringLiteral("ADDRESSES"))) {
        const QJsonObject obj = value.toObject();
        if (obj.value(QStringLiteral("id")).toString() == strId)
            return obj;
    }
    return {};
}

QString ScopeChannelLabel(const QJsonObject& jsonChannel, int nIndex)
{
    const QString strName = jsonChannel.value(QStringLiteral("name")).toString();
    // A name of only spaces counts as none; e.g. entry index 2 with addr "1a0" shows "1A0H", and
    // with no address either shows "#3".
    if (!strName.trimmed().isEmpty())
        return strName;
    const QString strAddr = jsonChannel.value(QStringLiteral("addr")).toString().trimmed();
    if (!strAddr.isEmpty())
        return strAddr.toUpper() + QLatin1Char('H');
    return QStringLiteral("#%1").arg(nIndex + 1);
}

int ScopeChannelMask(const std::array<bool, 4>& abEnabled, const std::array<QString, 4>& astrTypes)
{
    int nMask = 0;
    // Two bits per channel; e.g. k = 1 enabled with a 4-byte type sets bits 2 and 3, adding 12 to
    // the mask.
    for (int k = 0; k < 4; ++k) {
        if (abEnabled[k])
            nMask |= 1 << (2 * k);
        if (ScopeTypeWidth(astrTypes[k]) == 4)
            nMask |= 1 << (2 * k + 1);
    }
    return nMask;
}
