// Drive replies at the pages: the bytes of one reply handed to the reply slot
// of each page (main window alarm poll, parameter tables, status, debug,
// alarm history, oscilloscope) as the manager hands them on, on both link kinds,
// with the request records those pages put on their requests.

#include "fuzzsupport.h"

#include "alarmdisplaywidget.h"
#include "devicedubegwidget.h"
#include "dubegmodel.h"
#include "mainwindow.h"
#include "oscilloscopewidget.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "scopemodel.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "statusdisplaywidget.h"
#include "statusmodel.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QStatusBar>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Pages and models are built once at startup and reused by every input, so replies land on pages
// whose state earlier inputs may have changed.
struct Pages
{
    MainWindow* pMain = nullptr;
    ParamsConfig* pParams = nullptr;
    StatusDisplayWidget* pStatus = nullptr;
    DeviceDubegWidget* pDebug = nullptr;
    AlarmDisplayWidget* pAlarm = nullptr;
    OscilloscopeWidget* pScope = nullptr;
    // Status model from the bundled STATUS section; case 2 picks a group from it by record number.
    QJsonArray arrStatus;
    // Path of every adjust node, parents before their children; case 3 picks one by record number.
    QStringList listDebugPaths;
};

Pages* g_pPages = nullptr;

// Walks the node tree depth first, appending each node's path before recursing into its data
// array. A node whose data is not an array ends the branch.
void CollectDebugPaths(const QJsonArray& nodes, const QString& strParent, QStringList& listPaths)
{
    for (const QJsonValue& value : nodes) {
        const QJsonObject obj = value.toObject();
        const QString strPath = JoinNodePath(strParent, obj.value(QStringLiteral("id")).toInt());
        listPaths.append(strPath);
        const QJsonValue data = obj.value(QStringLiteral("data"));
        if (data.isArray())
            CollectDebugPaths(data.toArray(), strPath, listPaths);
    }
}

// Returns an element of list unless the list is empty or one draw in eight (value 0 of 0..7) asks
// for random text of up to eight characters. An exhausted provider yields 0 and so takes the
// random branch.
QString Pick(FuzzedDataProvider& fdp, const QStringList& list)
{
    if (list.isEmpty() || fdp.ConsumeIntegralInRange<int>(0, 7) == 0)
        return QString::fromStdString(fdp.ConsumeRandomLengthString(8));
    return list.at(fdp.ConsumeIntegralInRange<int>(0, list.size() - 1));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(true);
    QDir::setCurrent(FuzzScratchDir()); // sysConfig.ini is read from here
    if (ServoDataCtl::GetInstance()->LoadFile(FuzzBundledModelPath()) != 0)
        FuzzCheckFailed("bundled model", __FILE__, __LINE__);
    g_pPages = new Pages;
    g_pPages->pMain = new MainWindow;
    g_pPages->pParams = new ParamsConfig;
    g_pPages->pStatus = new StatusDisplayWidget;
    g_pPages->pDebug = new DeviceDubegWidget;
    g_pPages->pAlarm = new AlarmDisplayWidget;
    g_pPages->pScope = new OscilloscopeWidget;
    QDomElement section;
    ServoDataCtl::GetInstance()->GetSection(QStringLiteral("STATUS"), section);
    g_pPages->arrStatus = BuildStatusModel(section);
    ServoDataCtl::GetInstance()->GetSection(QStringLiteral("ADJUST"), section);
    CollectDebugPaths(BuildAdjustModel(section), QString(), g_pPages->listDebugPaths);
    // Each of these must be non-empty, because the record number is taken modulo their sizes below
    // and a zero size would divide by zero.
    if (g_pPages->pParams->GetGroupPageCount() == 0 || g_pPages->arrStatus.isEmpty()
        || g_pPages->listDebugPaths.isEmpty())
        FuzzCheckFailed("bundled sections", __FILE__, __LINE__);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Consumption order is link, page, record number, up to eight record bytes in their own
    // provider, then the rest as the reply. Record draws therefore never shift the reply bytes.
    FuzzedDataProvider fdp(pData, nSize);
    Pages& pages = *g_pPages;
    ServoManageCtl::GetInstance()->SetCommMode(
        fdp.ConsumeBool() ? QStringLiteral("MODBUS") : QStringLiteral("CANBUS"));
    const int nPage = fdp.ConsumeIntegralInRange<int>(0, 5);
    const int nRecord = fdp.ConsumeIntegral<uint16_t>();
    const std::string strRecord = fdp.ConsumeBytesAsString(8);
    FuzzedDataProvider fdpRecord(
        reinterpret_cast<const uint8_t*>(strRecord.data()), strRecord.size());
    const std::vector<uint8_t> vecReply = fdp.ConsumeRemainingBytes<uint8_t>();
    QByteArray baReply(reinterpret_cast<const char*>(vecReply.data()), int(vecReply.size()));

    switch (nPage) {
    case 0:
        pages.pMain->OnReceiveData(pages.pMain->statusBar(), baReply);
        break;
    case 1: {
        const int nGroups = pages.pParams->GetGroupPageCount();
        // nRecord modulo groups+1 picks a group page, or the modified-parameters page for the top
        // value: with 3 groups, 0 to 2 are group pages and 3 is the modified page.
        ParamsDataPage* pPage = nRecord % (nGroups + 1) == nGroups
            ? pages.pParams->GetModifiedPage()
            : pages.pParams->GetGroupPage(nRecord % (nGroups + 1));
        STU_PARAM_CTL stuParam;
        const QList<STU_SERVO_PARAMS>& listParams = pPage->GetParams();
        // From -1 to the list size, one past each end of the valid rows.
        stuParam.nItem = fdpRecord.ConsumeIntegralInRange<int>(-1, listParams.size());
        QStringList listTypes { QStringLiteral("I16"), QStringLiteral("U16"), QStringLiteral("I32"),
            QStringLiteral("U32"), QStringLiteral("H16") };
        // For a valid row, half the draws take that row's own type; otherwise the type is one of
        // five names or random text.
        stuParam.strType
            = stuParam.nItem >= 0 && stuParam.nItem < listParams.size() && fdpRecord.ConsumeBool()
            ? listParams.at(stuParam.nItem).strType.Text()
            : Pick(fdpRecord, listTypes);
        pPage->OnReceiveData(pPage, stuParam, baReply);
        break;
    }
    case 2: {
        STU_STATUS_CTL stuStatus;
        const QJsonObject objGroup
            = pages.arrStatus.at(nRecord % pages.arrStatus.size()).toObject();
        // One draw in sixteen gives a group id from -2 to 64, which need not match any group;
        // otherwise the chosen group's own id is used.
        stuStatus.nGroupId = fdpRecord.ConsumeIntegralInRange<int>(0, 15) == 0
            ? fdpRecord.ConsumeIntegralInRange<int>(-2, 64)
            : objGroup.value(QStringLiteral("id")).toInt();
        // The child type comes from the group's first item; its style is that item's own style or
        // one of three others.
        const QJsonObject objItem
            = objGroup.value(QStringLiteral("data")).toArray().at(0).toObject();
        stuStatus.strChildType = objItem.value(QStringLiteral("type")).toString();
        stuStatus.strChildStyle = Pick(fdpRecord,
            { objItem.value(QStringLiteral("style")).toString(), QStringLiteral("listgroup"),
                QStringLiteral("iogroup"), QStringLiteral("checkgroup") });
        stuStatus.nRow = fdpRecord.ConsumeIntegralInRange<int>(-1, 40);
        pages.pStatus->OnReceiveData(pages.pStatus, stuStatus, baReply);
        break;
    }
    case 3: {
        STU_DUBEG_CTL stuDubeg;
        stuDubeg.strName = QStringLiteral("item");
        stuDubeg.strTypeCtl = Pick(fdpRecord,
            { QStringLiteral("edit"), QStringLiteral("button"), QStringLiteral("checkbox"),
                QStringLiteral("combobox"), QString() });
        stuDubeg.strPath = pages.listDebugPaths.at(nRecord % pages.listDebugPaths.size());
        pages.pDebug->OnReceiveData(pages.pDebug, stuDubeg, baReply);
        break;
    }
    case 4:
        // The alarm page receives its record button, found by object name, as the sender.
        pages.pAlarm->OnReceiveData(
            pages.pAlarm->findChild<QPushButton*>(QStringLiteral("pushBtn_Record")), baReply);
        break;
    case 5: {
        STU_OSCILL_CTL stuOscill;
        stuOscill.nTag = fdpRecord.ConsumeIntegralInRange<int>(0, 8);
        stuOscill.nDataFrame = fdpRecord.ConsumeIntegralInRange<int>(0, 1);
        pages.pScope->OnReceiveData(pages.pScope, stuOscill, baReply);
        // onTimeFrameData is called right after the reply on every scope input.
        pages.pScope->onTimeFrameData();
        break;
    }
    }
    // Controls a rebuild replaced go now, not at some later event loop turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
