#include "tour.h"

#include "mainwindow.h"
#include "oscilloscopewidget.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"

#include <QCheckBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace {
// Long enough for the first read of the bundled model on the simulated drive.
constexpr int kFirstReadMs = 2500;
}

bool OpenStartPage(MainWindow& window, const QString& strPage)
{
    if (strPage == QLatin1String("params")) {
        window.ShowParamsWidget();
    } else if (strPage == QLatin1String("editor")) {
        window.ShowParamsWidget();
        QTimer::singleShot(kFirstReadMs, &window, [&window] {
            auto* pConfig = window.findChild<ParamsConfig*>();
            ParamsDataPage* pPage
                = pConfig && pConfig->GetGroupPageCount() > 0 ? pConfig->GetGroupPage(0) : nullptr;
            auto* pView
                = pPage ? pPage->findChild<QTableView*>(QStringLiteral("tabView_Data")) : nullptr;
            // As the user opens it: a double-click on the row.
            if (pView && pPage->GetModel()->rowCount() > 1)
                emit pView->doubleClicked(pPage->GetModel()->index(1, 0));
        });
    } else if (strPage == QLatin1String("status")) {
        window.ShowStatusWidget();
    } else if (strPage == QLatin1String("alarm")) {
        window.ShowAlarmWidget();
    } else if (strPage == QLatin1String("debug")) {
        window.ShowDubegWidget();
    } else if (strPage == QLatin1String("scope")) {
        window.ShowOscilloscopeWidget();
    } else if (strPage == QLatin1String("capture")) {
        window.ShowOscilloscopeWidget();
        QTimer::singleShot(500, &window, [&window] {
            auto* pScope = window.findChild<OscilloscopeWidget*>();
            auto* pCheck
                = pScope ? pScope->findChild<QCheckBox*>(QStringLiteral("checkBox_Ch1")) : nullptr;
            if (!pCheck)
                return;
            pCheck->setChecked(true);
            pScope->on_pushBtn_CollectPlot_clicked();
        });
    } else if (strPage == QLatin1String("update")) {
        window.ShowUpdateWidget();
    } else if (strPage == QLatin1String("version")) {
        window.ShowVersions();
    } else if (strPage == QLatin1String("panel")) {
        window.LoadDeviceWidget();
    } else {
        return false;
    }
    return true;
}
