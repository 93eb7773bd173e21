// Description files: a drive model file as the store lists, selects and loads
// it, then every section as the pages turn it into their models.

#include "fuzzsupport.h"

#include "dubegmodel.h"
#include "paramsdef.h"
#include "scopemodel.h"
#include "scopestream.h"
#include "servoconv.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servoreply.h"
#include "statusmodel.h"

#include <QDir>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

namespace {

// Runs every parameter row of the section through the conversions the table page uses, and
// discards the results. ReadParamsSection yields groups whose listParams and listOptions are read
// side by side by index.
void WalkParams(const QDomElement& params)
{
    for (const STU_PARAM_GROUP& stuGroup : ReadParamsSection(params)) {
        // Options are kept per row, so row i's options are listOptions.at(i). A length mismatch
        // would pair rows with the wrong options.
        FUZZ_CHECK(stuGroup.listParams.size() == stuGroup.listOptions.size());
        for (int i = 0; i < stuGroup.listParams.size(); ++i) {
            const STU_SERVO_PARAMS& p = stuGroup.listParams.at(i);
            // What the table page shows for a row.
            const RegType eType = p.strType.Type();
            // Min, max and default are each converted with the row's own type and coefficient, so
            // any text the file gives these attributes reaches the converters.
            RawToDisplay(p.strMin, eType, p.strCoef);
            RawToDisplay(p.strMax, eType, p.strCoef);
            RawToDisplay(p.strDef, eType, p.strCoef);
            IsKnownParamType(eType);
            IsCoefZero(eType, p.strCoef);
            qint32 nRaw = 0;
            // Max goes back to raw through the checked path, which reports through nRaw, while min
            // takes the unchecked one, so both directions and both entry points see file text.
            DisplayToRawChecked(p.strMax, eType, p.strCoef, p.strUnit, nRaw);
            DisplayToRaw(p.strMin, eType, p.strCoef, p.strUnit);
            HexTextToBytes(p.strAddr);
        }
    }
}

// Builds the status model and collects a watch entry for each item the way a page would register
// it. It then feeds one reply per watched entry back into the same model.
void WalkStatus(const QDomElement& status)
{
    QJsonArray arrModel = BuildStatusModel(status);
    QList<QVariantMap> listWatch;
    for (const QJsonValue& group : qAsConst(arrModel)) {
        const QJsonObject objGroup = group.toObject();
        const int nGroupId = objGroup.value(QStringLiteral("id")).toInt();
        // Every group id taken from the model must be found again by FindStatusGroup.
        FUZZ_CHECK(FindStatusGroup(arrModel, nGroupId) >= 0);
        for (const QJsonValue& item : objGroup.value(QStringLiteral("data")).toArray()) {
            const QJsonObject objItem = item.toObject();
            const QString strType = objItem.value(QStringLiteral("type")).toString();
            QVariantMap map;
            map.insert(QStringLiteral("groupId"), nGroupId);
            map.insert(QStringLiteral("childType"), strType);
            map.insert(QStringLiteral("childStyle"), objItem.value(QStringLiteral("style")));
            // Counts the rows under the item's data.extData; missing keys give an empty array and
            // so zero rows.
            const int nRows = objItem.value(QStringLiteral("data"))
                                  .toObject()
                                  .value(QStringLiteral("extData"))
                                  .toArray()
                                  .size();
            // Tables watch their last row: three rows give row 2, while zero rows give -1, the
            // same value every other item type gets.
            map.insert(QStringLiteral("row"), strType == QLatin1String("table") ? nRows - 1 : -1);
            UpdateWatchList(listWatch, true, map);
            // Only switch items have their mask read, and only from the first extData entry.
            if (strType == QLatin1String("switch")) {
                const QString strMask = objItem.value(QStringLiteral("extData"))
                                            .toArray()
                                            .at(0)
                                            .toObject()
                                            .value(QStringLiteral("mask"))
                                            .toString();
                IoLampBits(strMask);
            }
        }
    }
    // Poll every watched register once and feed back a made-up reply.
    for (const QVariantMap& mapEntry : qAsConst(listWatch)) {
        STU_STATUS_TARGET stuTarget;
        // Entries FindWatchTarget cannot resolve are skipped; a resolved target must name an
        // address.
        if (!FindWatchTarget(arrModel, mapEntry, stuTarget))
            continue;
        FUZZ_CHECK(!stuTarget.strAddr.isEmpty());
        HexTextToBytes(stuTarget.strAddr);
        // The control record copies the group and row from the watch entry and the child type and
        // style from the resolved target.
        STU_STATUS_CTL stuStatus;
        stuStatus.nGroupId = mapEntry.value(QStringLiteral("groupId")).toInt();
        stuStatus.strChildType = stuTarget.strChildType;
        stuStatus.strChildStyle = stuTarget.strChildStyle;
        stuStatus.nRow = mapEntry.value(QStringLiteral("row")).toInt();
        // Fixed reply bytes; AppendCrc16 adds a checksum computed over them before the serial
        // reader parses the reply and it is applied to the model.
        QByteArray baReply = QByteArray::fromHex("010304fffe8001");
        AppendCrc16(baReply);
        ApplyStatusReply(arrModel, stuStatus, ReadServoReply(COMM_MODBUS, baReply));
    }
}

// Visits every item of every adjust group by its path, exercises the parsers for its control type,
// then writes into the node.
void WalkAdjust(const QDomElement& adjust)
{
    QJsonArray arrModel = BuildAdjustModel(adjust);
    for (const QJsonValue& group : qAsConst(arrModel)) {
        const QJsonObject objGroup = group.toObject();
        // Group paths start from an empty parent; item paths extend the group path with the item
        // id, and each must resolve back to its node.
        const QString strGroupPath
            = JoinNodePath(QString(), objGroup.value(QStringLiteral("id")).toInt());
        for (const QJsonValue& item : objGroup.value(QStringLiteral("data")).toArray()) {
            const QJsonObject objItem = item.toObject();
            const QString strPath
                = JoinNodePath(strGroupPath, objItem.value(QStringLiteral("id")).toInt());
            QJsonObject node;
            FUZZ_CHECK(FindNodeByPath(arrModel, strPath, node));
            const QString strType = node.value(QStringLiteral("type")).toString();
            const QString strData = node.value(QStringLiteral("data")).toString();
            const QString strVal = node.value(QStringLiteral("val")).toString();
            const QString strCoef = node.value(QStringLiteral("coef")).toString();
            IsRegisterAddr(node.value(QStringLiteral("addr")).toString());
            int nIndex = 0;
            int nValue = 0;
            QStringList listTexts;
            if (strType == QLatin1String("checkbox")) {
                SplitCheckData(strData, nIndex, listTexts);
                for (const QString& strCaption : qAsConst(listTexts))
                    CaptionValue(strCaption, nValue);
            } else if (strType == QLatin1String("combobox")) {
                SplitComboData(strData, nIndex, listTexts);
                // Tries every index from one below the list to one past it: with three texts, -1
                // through 3.
                for (int i = -1; i <= listTexts.size(); ++i)
                    ComboValue(strVal, i, nValue);
            } else if (strType == QLatin1String("edit")) {
                double dCoef = 0;
                ParseCoef(strCoef, dCoef);
                // Fixed entries: the lowest signed 16-bit value, the highest unsigned 32-bit
                // value, a fraction and a large negative exponent, each formatted or converted
                // with the node's coefficient.
                EditDisplayText(QStringLiteral("-32768"), strCoef);
                EditDisplayText(QStringLiteral("4294967295"), strCoef);
                EditEntryToRaw(QStringLiteral("123.45"), strCoef, nValue);
                EditEntryToRaw(QStringLiteral("-1e9"), strCoef, nValue);
            }
            // Writes "1" into the node just read, so later lookups run on a model already changed
            // by earlier writes.
            SetNodeData(arrModel, strPath, QStringLiteral("1"));
        }
    }
}

// Checks each monitor channel's label and sample width and records which of the four scope slots
// are used. It then reads the fixed scope registers.
void WalkMonitor(const QDomElement& monitor)
{
    const QJsonArray arrModel = BuildMonitorModel(monitor);
    const QJsonArray arrChannels = MonitorChannels(arrModel);
    std::array<bool, 4> abEnabled {};
    std::array<QString, 4> astrTypes;
    for (int i = 0; i < arrChannels.size(); ++i) {
        const QJsonObject objChannel = arrChannels.at(i).toObject();
        FUZZ_CHECK(!ScopeChannelLabel(objChannel, i).isEmpty());
        const QString strType = objChannel.value(QStringLiteral("type")).toString();
        const int nWidth = ScopeTypeWidth(strType);
        FUZZ_CHECK(nWidth == 2 || nWidth == 4);
        // Slots are indexed modulo four, so a fifth channel (i = 4) overwrites slot 0 rather than
        // running past the arrays.
        abEnabled[i % 4] = true;
        astrTypes[i % 4] = strType;
        objChannel.value(QStringLiteral("coef")).toString().toDouble();
    }
    ScopeChannelMask(abEnabled, astrTypes);
    // Each of the eight register ids is looked up, and its address and value text are parsed
    // whatever they hold.
    for (const QString& strId :
        { ScopeReg::Enable, ScopeReg::Period, ScopeReg::Channel1, ScopeReg::Channel2,
            ScopeReg::Channel3, ScopeReg::Channel4, ScopeReg::CtrlStart, ScopeReg::CtrlStop }) {
        const QJsonObject objReg = MonitorRegister(arrModel, strId);
        HexTextToBytes(objReg.value(QStringLiteral("addr")).toString());
        HexTextToNumber(objReg.value(QStringLiteral("val")).toString());
    }
}

// Only the first ADDR element with id ToBootloader is read; the break leaves any later duplicates
// untouched.
void WalkIap(const QDomElement& iap)
{
    for (QDomElement elem = iap.firstChildElement(QStringLiteral("ADDR")); !elem.isNull();
         elem = elem.nextSiblingElement(QStringLiteral("ADDR"))) {
        if (elem.attribute(QStringLiteral("id")) == QLatin1String("ToBootloader")) {
            HexTextToBytes(StripHexMark(elem.attribute(QStringLiteral("addr"))));
            HexTextToNumber(StripHexMark(elem.attribute(QStringLiteral("val"))));
            break;
        }
    }
}

} // namespace

// Creates the servodata folder once, so each input only has to write its model.xml into it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    QDir().mkpath(FuzzScratchDir() + QStringLiteral("/servodata"));
    return 0;
}

// Each input becomes the folder's model file and is read by a fresh ServoDataCtl. The store then
// lists, selects and queries the file for its tables, and its sections are walked one by one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const QString strFolder = FuzzScratchDir() + QStringLiteral("/servodata");
    const QString strPath = strFolder + QStringLiteral("/model.xml");
    FuzzWriteFile(strPath, pData, nSize);

    ServoDataCtl store(strFolder);
    QStringList listNames;
    store.GetModelList(listNames);
    // Indexes run from -1 to one past the last name, so both out-of-range ends reach GetCommModes.
    for (int i = -1; i <= listNames.size(); ++i) {
        QStringList listModes;
        store.GetCommModes(i, listModes);
    }
    // When selecting the first listed model returns nonzero, the file is loaded by path instead.
    if (store.SelectModel(0) != 0)
        store.LoadFile(strPath);

    QList<STU_XML_ITEM> listAddr;
    QList<STU_XML_ITEM> listCodes;
    store.GetAddrTable(listAddr);
    store.GetErrCodeTable(listCodes);
    // Each error code's second value is parsed as hex text, and MatchAlarm must find at least one
    // entry for that code in the same list.
    for (const STU_XML_ITEM& stuItem : qAsConst(listCodes)) {
        const quint32 nCode = HexTextToNumber(stuItem.strValue2);
        FUZZ_CHECK(!ServoDataCtl::MatchAlarm(listCodes, nCode).isEmpty());
    }
    for (const STU_XML_ITEM& stuItem : qAsConst(listAddr)) {
        HexTextToBytes(stuItem.strValue1);
        stuItem.strValue2.trimmed().toInt();
    }

    // One element is reused for all five sections; a section is walked only when GetSection
    // returns 0 for it.
    QDomElement section;
    if (store.GetSection(QStringLiteral("PARAMS"), section) == 0)
        WalkParams(section);
    if (store.GetSection(QStringLiteral("STATUS"), section) == 0)
        WalkStatus(section);
    if (store.GetSection(QStringLiteral("ADJUST"), section) == 0)
        WalkAdjust(section);
    if (store.GetSection(QStringLiteral("MONITOR"), section) == 0)
        WalkMonitor(section);
    if (store.GetSection(QStringLiteral("IAP"), section) == 0)
        WalkIap(section);
    return 0;
}
