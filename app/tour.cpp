/*
 * Drives the application without a user: OpenStartPage opens one page by name, and the tour walks
 * a fixed list of those names on a fixed-size screen, saving pictures of each. A TourRunner owned
 * by the main window ticks every 100 ms. Each tick waits for the step's settle time and for any
 * parameter bulk read to end, closes message boxes, paints the windows with drawn title bars,
 * saves two images and opens the next page. The steps that need the parameters first wait through
 * WhenParamsRead, which polls the parameter window the same way.
 */
#include "tour.h"

#include "mainwindow.h"
#include "oscilloscopewidget.h"
#include "paramscomparedialog.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "paramsfile.h"
#include "paramsgroupmodel.h"
#include "servocustomplot.h"

#include "servolog.h"
#include "windowfit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <iterator>

namespace {
// At most this long for the first read of the parameters.
constexpr int kFirstReadMs = 10000;

// True while there is no parameter window, it has no group pages yet, or it is in bulk mode; any
// of the three counts as the first read not being done.
bool ParamsReading(MainWindow& window)
{
    auto* pConfig = window.findChild<ParamsConfig*>();
    return !pConfig || pConfig->GetGroupPageCount() == 0 || pConfig->IsBulkMode();
}

// Runs fn once the parameter window has finished its read (or after kFirstReadMs).
void WhenParamsRead(MainWindow& window, const std::function<void()>& fn)
{
    // The timer belongs to the window. The clock is copied into the lambda already started, so
    // each 100 ms tick measures from this call; the timer is stopped and deleted before fn runs,
    // so fn runs once.
    auto* pTimer = new QTimer(&window);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(pTimer, &QTimer::timeout, &window, [&window, pTimer, clock, fn] {
        if (ParamsReading(window) && clock.elapsed() < kFirstReadMs)
            return;
        pTimer->stop();
        pTimer->deleteLater();
        fn();
    });
    pTimer->start(100);
}

// Compares the drive with a parameter set as if saved from another drive: the
// values just read with three of them changed, and one line of another model.
// Nothing is written to the drive.
void ShowCompareExample(MainWindow& window)
{
    // Without a parameter window or before any group page exists, nothing is written.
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
    // If the file cannot be opened the example ends here and no dialog is shown.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream stream(&file);
    SetParamFileCodec(stream);
    WriteParamFileHeader(stream);
    for (const QString& strLine : qAsConst(listLines))
        stream << strLine << '\n';
    stream.flush();
    file.close();
    // The dialog is opened through its button as a user would, and only then fetched; a missing
    // button or dialog ends the example quietly.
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

// A single-shot capture of the speed feedback on its rising zero crossing, then
// the two measurement cursors on the edge and a quarter period later.
void ShowTriggeredCapture(MainWindow& window)
{
    window.ShowOscilloscopeWidget();
    QTimer::singleShot(500, &window, [&window] {
        auto* pScope = window.findChild<OscilloscopeWidget*>();
        auto* pCheck
            = pScope ? pScope->findChild<QCheckBox*>(QStringLiteral("checkBox_Ch1")) : nullptr;
        auto* pSignal
            = pScope ? pScope->findChild<QComboBox*>(QStringLiteral("comBox_Ch1")) : nullptr;
        if (!pCheck || !pSignal)
            return;
        if (pSignal->count() > 1)
            pSignal->setCurrentIndex(1);
        pCheck->setChecked(true);
        // The trigger is set before collecting starts, so the first capture already uses the
        // single-shot mode.
        STU_SCOPE_TRIGGER stuTrigger;
        stuTrigger.eMode = ScopeTriggerMode::Single;
        stuTrigger.nChannel = 0;
        stuTrigger.eEdge = ScopeTriggerEdge::Rising;
        stuTrigger.dbHysteresis = 100.0;
        stuTrigger.nPrePercent = 20;
        stuTrigger.nLength = 500;
        pScope->SetTriggerSettings(stuTrigger);
        pScope->on_pushBtn_CollectPlot_clicked();
        // A timer owned by the scope waits for the capture to end, then turns measuring on and
        // places cursor 0 at 0 and cursor 1 at 62.
        auto* pTimer = new QTimer(pScope);
        QObject::connect(pTimer, &QTimer::timeout, pScope, [pScope, pTimer] {
            if (pScope->IsCapturing())
                return;
            pTimer->stop();
            pTimer->deleteLater();
            if (auto* pMeasure = pScope->findChild<QCheckBox*>(QStringLiteral("checkBox_Measure")))
                pMeasure->setChecked(true);
            pScope->Plot()->SetMeasureCursor(0, 0.0);
            pScope->Plot()->SetMeasureCursor(1, 62.0);
        });
        pTimer->start(100);
    });
}

} // namespace

// Returns false only for an unknown name. The editor, compare, capture and trigger pages finish
// their work later from timers, after this returns.
bool OpenStartPage(MainWindow& window, const QString& strPage)
{
    if (strPage == QLatin1String("main")) {
        window.raise();
    } else if (strPage == QLatin1String("params")) {
        window.ShowParamsWidget();
    } else if (strPage == QLatin1String("editor")) {
        window.ShowParamsWidget();
        // Row 1 of the first group page is opened by emitting the view's double-click signal,
        // which needs at least two rows.
        WhenParamsRead(window, [&window] {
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
        WhenParamsRead(window, [&window] { ShowCompareExample(window); });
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
        // The same delayed start as the triggered capture, but with the scope's current trigger
        // settings.
        QTimer::singleShot(500, &window, [&window] {
            auto* pScope = window.findChild<OscilloscopeWidget*>();
            auto* pCheck
                = pScope ? pScope->findChild<QCheckBox*>(QStringLiteral("checkBox_Ch1")) : nullptr;
            if (!pCheck)
                return;
            pCheck->setChecked(true);
            pScope->on_pushBtn_CollectPlot_clicked();
        });
    } else if (strPage == QLatin1String("trigger")) {
        ShowTriggeredCapture(window);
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

namespace {

// The screen the tour pictures, and the title bar it draws above each window
// (no window manager draws one offscreen).
const QRect kTourScreen(0, 0, 1366, 768);
// The main window is placed this far below the screen's top so that its drawn bar fits.
constexpr int kTitleBarH = 26;

struct TourStep
{
    const char* pszPage;
    int nSettleMs; // shown at least this long before its picture
};

// The pages that read from the drive are given time for their first answers;
// the parameter pages are pictured once their read is done besides.
constexpr TourStep kTourSteps[] = {
    { "main", 1300 }, // the alarm poll has run once
    { "panel", 400 },
    { "params", 400 },
    { "editor", 800 },
    { "compare", 800 },
    { "status", 1300 },
    { "alarm", 600 },
    { "debug", 800 },
    { "update", 300 },
    { "version", 300 },
    { "capture", 2000 },
    { "trigger", 2500 },
};
// A page not ready after this long is pictured as it is.
constexpr int kStepLimitMs = 15000;

// Only visible top-levels other than the main window whose type is Window or Dialog count; popups
// and tool tips are neither closed nor pictured.
bool IsPageWindow(const QWidget* pTop, const QWidget* pMain)
{
    const Qt::WindowType type = pTop->windowType();
    return pTop != pMain && pTop->isVisible() && (type == Qt::Window || type == Qt::Dialog);
}

class TourRunner : public QObject
{
public:
    // Parented to the main window, so the runner is destroyed with it.
    TourRunner(MainWindow& window, const QString& strDir)
        : QObject(&window)
        , m_window(window)
        , m_dir(strDir)
    {
        connect(&m_tick, &QTimer::timeout, this, &TourRunner::OnTick);
    }

    void Start()
    {
        // Windows fitted from now on fit the tour screen, and the main window leaves any maximized
        // state before it is placed.
        SetFitArea(kTourScreen);
        m_window.setWindowState(Qt::WindowNoState);
        m_window.setGeometry(kTourScreen.adjusted(0, kTitleBarH, 0, 0));
        // A folder that cannot be created ends the application with exit code 1 before any step.
        if (!m_dir.mkpath(QStringLiteral("."))) {
            qCCritical(lcServoApp, "--tour: cannot create %s", qPrintable(m_dir.path()));
            QCoreApplication::exit(1);
            return;
        }
        m_nStep = -1;
        NextStep();
        m_tick.start(100);
    }

private:
    void NextStep()
    {
        ++m_nStep;
        // Past the last step the page windows are closed and the application exits with 1 if any
        // picture failed to save, else 0.
        if (m_nStep >= int(std::size(kTourSteps))) {
            CloseOtherWindows();
            m_tick.stop();
            QCoreApplication::exit(m_bFailed ? 1 : 0);
            return;
        }
        CloseOtherWindows();
        m_listOrder.clear();
        m_clock.start();
        // Each step starts with only the main window open, an empty window order and a fresh
        // clock. Every name in the table is one OpenStartPage accepts.
        OpenStartPage(m_window, QLatin1String(kTourSteps[m_nStep].pszPage));
    }

    void CloseOtherWindows()
    {
        if (auto* pScope = m_window.findChild<OscilloscopeWidget*>()) {
            if (pScope->IsCapturing())
                pScope->StopCapture();
            // The tour's single-shot trigger is not left as the page's remembered choice.
            if (pScope->TriggerSettings().eMode != ScopeTriggerMode::Auto) {
                STU_SCOPE_TRIGGER stuTrigger = pScope->TriggerSettings();
                stuTrigger.eMode = ScopeTriggerMode::Auto;
                pScope->SetTriggerSettings(stuTrigger);
            }
        }
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            if (!IsPageWindow(pTop, &m_window))
                continue;
            // Dialogs are rejected so they end as cancelled; other windows get a close event.
            if (auto* pDialog = qobject_cast<QDialog*>(pTop))
                pDialog->reject();
            else
                pTop->close();
        }
    }

    void OnTick()
    {
        // Windows in the order they came up, the last one on top.
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            if (IsPageWindow(pTop, &m_window) && !m_listOrder.contains(pTop))
                m_listOrder.append(pTop);
        }
        KeepToolBarInSight(&m_window);
        const TourStep& step = kTourSteps[m_nStep];
        auto* pConfig = m_window.findChild<ParamsConfig*>();
        // Ready needs the step's settle time and no bulk read in a shown parameter window; 'main',
        // for example, waits at least 1300 ms. After 15 s the page is pictured anyway.
        const bool bReady = m_clock.elapsed() >= step.nSettleMs
            && !(pConfig && pConfig->isVisible() && pConfig->IsBulkMode());
        if (!bReady && m_clock.elapsed() < kStepLimitMs)
            return;
        if (!bReady)
            qCWarning(lcServoApp, "--tour: %s not ready, pictured as it is", step.pszPage);
        // Message boxes (such as the end of a read) would hide the page: closed first.
        bool bClosed = false;
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            if (auto* pBox = qobject_cast<QMessageBox*>(pTop); pBox && pBox->isVisible()) {
                pBox->reject();
                bClosed = true;
            }
        }
        // After closing a box the picture waits for the next tick, 100 ms later, so the page
        // repaints without it.
        if (bClosed)
            return;
        SavePictures(QLatin1String(step.pszPage));
        NextStep();
    }

    static void DrawWindow(QPainter& painter, QWidget* pTop)
    {
        const QRect rect = pTop->geometry();
        // The bar sits directly above the window's geometry. The icon is drawn 6 px in and the
        // title 28 px in.
        const QRect bar(rect.left(), rect.top() - kTitleBarH, rect.width(), kTitleBarH);
        painter.fillRect(bar, QColor(222, 226, 232));
        const QIcon icon = pTop->windowIcon();
        painter.drawPixmap(bar.left() + 6, bar.top() + 5, icon.pixmap(16, 16));
        QFont font = QApplication::font();
        font.setPointSize(10);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(bar.adjusted(28, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
            pTop->windowTitle().remove(QStringLiteral("[*]")));
        painter.drawPixmap(rect.topLeft(), pTop->grab());
        painter.setPen(QColor(110, 110, 110));
        // The border surrounds bar and window together; shrinking by a pixel keeps the right and
        // bottom edges inside that area.
        painter.drawRect(rect.united(bar).adjusted(0, 0, -1, -1));
    }

    void SavePictures(const QString& strPage)
    {
        QImage screen(kTourScreen.size(), QImage::Format_RGB32);
        screen.fill(QColor(58, 84, 110));
        QRect pageArea;
        {
            QPainter painter(&screen);
            // The main window is drawn first, then the page windows in the order they appeared, so
            // later ones lie on top.
            DrawWindow(painter, &m_window);
            for (QWidget* pTop : qAsConst(m_listOrder)) {
                if (!pTop || !IsPageWindow(pTop, &m_window))
                    continue;
                DrawWindow(painter, pTop);
                pageArea |= pTop->geometry().adjusted(0, -kTitleBarH, 0, 0);
            }
        }
        // The main window alone is pictured whole.
        if (!pageArea.isValid())
            pageArea = kTourScreen;
        pageArea &= kTourScreen;
        // The full screen is numbered by step, so index 2, "params", gives 03-params.png. The crop
        // of the page windows is params.png.
        const QString strScreen = m_dir.filePath(
            QStringLiteral("%1-%2.png").arg(m_nStep + 1, 2, 10, QLatin1Char('0')).arg(strPage));
        const QString strPicture = m_dir.filePath(strPage + QStringLiteral(".png"));
        for (const auto& shot :
            { qMakePair(strScreen, screen), qMakePair(strPicture, screen.copy(pageArea)) }) {
            // A failed save is logged and sets exit code 1 without stopping the tour.
            if (shot.second.save(shot.first)) {
                std::printf("%s\n", qPrintable(shot.first));
            } else {
                qCCritical(lcServoApp, "--tour: cannot save %s", qPrintable(shot.first));
                m_bFailed = true;
            }
        }
        std::fflush(stdout);
    }

    MainWindow& m_window;
    QDir m_dir;
    QTimer m_tick;
    QElapsedTimer m_clock;
    int m_nStep = -1;
    bool m_bFailed = false;
    // A window deleted after it was recorded reads as null and is skipped when drawing.
    QList<QPointer<QWidget>> m_listOrder;
};

} // namespace

QStringList TourPages()
{
    QStringList listPages;
    for (const TourStep& step : kTourSteps)
        listPages.append(QLatin1String(step.pszPage));
    return listPages;
}

// Returns at once; the tour then runs from the runner's timer in the event loop and ends the
// application itself.
void StartTour(MainWindow& window, const QString& strDir)
{
    auto* pRunner = new TourRunner(window, strDir);
    pRunner->Start();
}
