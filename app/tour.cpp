#include "tour.h"

#include "mainwindow.h"
#include "oscilloscopewidget.h"
#include "paramscomparedialog.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsfile.h"
#include "paramsgroupmodel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

namespace {
// Long enough for the first read of the bundled model on the simulated drive.
constexpr int kFirstReadMs = 2500;

// Compares the drive with a parameter set as if saved from another drive: the
// values just read with three of them changed, and one line of another model.
// Nothing is written to the drive.
void ShowCompareExample(MainWindow& window)
{
    auto* pConfig = window.findChild<ParamsConfig*>();
    if (!pConfig || pConfig->GetGroupPageCount() == 0)
        return;
    QStringList listLines;
    int nChanged = 0;
    for (int i = 0; i < pConfig->GetGroupPageCount(); ++i) {
        const ParamsGroupModel& model = *pConfig->GetGroupModel(i);
        for (int nRow = 0; nRow < model.Count(); ++nRow) {
            QStringList listFields = ParamFileFields(model, nRow);
            const STU_SERVO_PARAMS& stuParam = model.Param(nRow);
            // One value in each of the first groups, at its upper limit.
            if (nChanged == i && nChanged < 3 && !stuParam.bOption && !stuParam.strType.Info().bHex
                && listFields.at(PFILE_MAX) != listFields.at(PFILE_VALUE)) {
                listFields[PFILE_VALUE] = listFields.at(PFILE_MAX);
                ++nChanged;
            }
            listLines.append(FormatParamLine(listFields));
        }
    }
    listLines.append(QStringLiteral("P9.01,其他型号的参数,2901,U16,0,100,1,,5,0"));
    const QString strPath = QDir::current().filePath(QStringLiteral("对比示例.csv"));
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream stream(&file);
    SetParamFileCodec(stream);
    WriteParamFileHeader(stream);
    for (const QString& strLine : qAsConst(listLines))
        stream << strLine << '\n';
    stream.flush();
    file.close();
    auto* pButton = pConfig->findChild<QPushButton*>(QStringLiteral("pushBtn_CompareParams"));
    if (!pButton)
        return;
    pButton->click();
    ParamsCompareDialog* pDialog = pConfig->GetCompareDialog();
    if (!pDialog)
        return;
    pDialog->SetFilePath(strPath);
    if (auto* pCompare = pDialog->findChild<QPushButton*>(QStringLiteral("pushBtn_Compare")))
        pCompare->click();
}

} // namespace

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
    } else if (strPage == QLatin1String("compare")) {
        window.ShowParamsWidget();
        QTimer::singleShot(kFirstReadMs, &window, [&window] { ShowCompareExample(window); });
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
