// Description files at the pages: a drive model made the current one and every
// page that builds widgets from it reloading its section (parameter tables,
// status groups, debug controls, oscilloscope channels).

#include "fuzzsupport.h"

#include "devicedubegwidget.h"
#include "oscilloscopewidget.h"
#include "paramsconfig.h"
#include "servodatactl.h"
#include "statusdisplaywidget.h"

#include <QApplication>
#include <QDir>

namespace {

struct Pages
{
    ParamsConfig* pParams = nullptr;
    StatusDisplayWidget* pStatus = nullptr;
    DeviceDubegWidget* pDebug = nullptr;
    OscilloscopeWidget* pScope = nullptr;
};

Pages* g_pPages = nullptr;
QString g_strEmpty;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(true);
    QDir::setCurrent(FuzzScratchDir());
    g_strEmpty = FuzzScratchDir() + QStringLiteral("/empty.xml");
    const QByteArray baEmpty("<SERV name=\"none\"><ALARM/></SERV>");
    FuzzWriteFile(
        g_strEmpty, reinterpret_cast<const uint8_t*>(baEmpty.constData()), size_t(baEmpty.size()));
    if (ServoDataCtl::GetInstance()->LoadFile(FuzzBundledModelPath()) != 0)
        FuzzCheckFailed("bundled model", __FILE__, __LINE__);
    g_pPages = new Pages;
    g_pPages->pParams = new ParamsConfig;
    g_pPages->pStatus = new StatusDisplayWidget;
    g_pPages->pDebug = new DeviceDubegWidget;
    g_pPages->pScope = new OscilloscopeWidget;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const QString strPath = FuzzScratchDir() + QStringLiteral("/model.xml");
    FuzzWriteFile(strPath, pData, nSize);
    ServoDataCtl* pStore = ServoDataCtl::GetInstance();
    // Start from a model without sections, so each input stands alone.
    pStore->LoadFile(g_strEmpty);
    pStore->LoadFile(strPath);

    Pages& pages = *g_pPages;
    pages.pParams->LoadParamsSection();
    pages.pStatus->LoadStatusSection();
    pages.pDebug->LoadAdjustSection();
    pages.pScope->LoadMonitorSection();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
