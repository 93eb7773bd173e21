/*
 * Runs the oscilloscope window. It fills four channel lists from the drive model's MONITOR
 * section, remembers the user's choices per model in the settings file, and programs, starts and
 * stops captures through ScopeCapture. Drive replies arrive in OnReceiveData: stream data goes to
 * the decoder and command replies go to the capture. A 100 ms timer then moves decoded sample sets
 * to the plot, either directly in Auto mode or through the trigger. Saving, exporting and loading
 * plot files run as file jobs, and FinishFileWork spins a local event loop behind a progress
 * dialog until each job ends.
 */
#include "oscilloscopewidget.h"

#include "filedialogs.h"
#include "plotmeta.h"
#include "savefile.h"
#include "scopechoices.h"
#include "scopemodel.h"
#include "servoconv.h"
#include "servocustomplot.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servopaths.h"
#include "ui_oscilloscopewidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDomElement>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <memory>

namespace {
// Interval of m_pFrameTimer, so decoded samples reach the plot in at most ten batches a second.
constexpr int kFrameTickMs = 100;
} // namespace

OscilloscopeWidget::OscilloscopeWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::OscilloscopeWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("示波器监控"));
    setWindowIcon(QIcon(QStringLiteral(":/other/image/oscilloscope.png")));

    // The plot fills the designer placeholder widget edge to edge through a layout with no
    // margins.
    m_pPlot = new ServoCustomPlot(ui->widget_CustomPlot);
    auto* pLayout = new QVBoxLayout(ui->widget_CustomPlot);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pPlot);
    connect(m_pPlot, &QCustomPlot::mouseWheel, this, &OscilloscopeWidget::onWheelEvent);
    // Sigban_move tells the plot whether live data is flowing: true on start and on resume, false
    // on stop and on pause.
    connect(this, &OscilloscopeWidget::Sigban_move, m_pPlot, &ServoCustomPlot::slot_banmove);

    m_pCapture = new ScopeCapture(this, this);
    m_pLoader = new PlotFileLoader(this);
    // The loader's finish turns the read and capture buttons back on after LoadPlotDataFile turned
    // them off.
    connect(m_pLoader, &PlotFileLoader::sigFinished, this, &OscilloscopeWidget::OnFinishedPlotData);
    m_pSaver = new PlotFileSaver(this);

    m_pFrameTimer = new QTimer(this);
    connect(m_pFrameTimer, &QTimer::timeout, this, &OscilloscopeWidget::onTimeFrameData);

    // Before any wait of the start sequence connects to the same signal, so that
    // a reply is taken in before the wait ends.
    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendOscillWin, this,
        &OscilloscopeWidget::OnReceiveData);

    // The saving connections exist before LoadMonitorSection fills the lists, which is why that
    // method raises m_bRestoring while it works.
    ConnectExtraControls();
    ConnectChoiceSaving();
    FitSidePanel();
    ui->pushBtn_PausePlotData->setEnabled(false);
    SetFileStatus(FileStatus::NotSaved);
    LoadMonitorSection();
}

OscilloscopeWidget::~OscilloscopeWidget()
{
    delete m_pLoader; // its threads stop before the plot goes
    delete m_pSaver;
    delete ui;
}

// ---------------------------------------------------------------- section

void OscilloscopeWidget::LoadMonitorSection()
{
    // On a nonzero result the lists are left untouched, so the combos keep whatever they held.
    QDomElement elemMonitor;
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("MONITOR"), elemMonitor) != 0)
        return;
    m_pCapture->SetModel(BuildMonitorModel(elemMonitor));
    // The model name comes from the element that holds MONITOR and is the key under which choices
    // are remembered.
    const QString strModel = elemMonitor.parentNode().toElement().attribute(QStringLiteral("name"));

    // Filling the lists is no choice of the user's.
    m_bRestoring = true;
    const std::array<QComboBox*, 4> aCombos
        = { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 };
    // Indexes are read before clear() resets them, so the same positions can be chosen again
    // below.
    std::array<int, 4> anIndex {};
    for (int k = 0; k < 4; ++k)
        anIndex[k] = aCombos[k]->currentIndex();
    const QJsonArray jsonChannels = MonitorChannels(m_pCapture->Model());
    QStringList listLabels;
    for (int i = 0; i < jsonChannels.size(); ++i)
        listLabels.append(ScopeChannelLabel(jsonChannels.at(i).toObject(), i));
    for (QComboBox* pCombo : aCombos) {
        pCombo->clear();
        pCombo->addItems(listLabels);
    }
    SizeChannelPopups();
    // A different model, or the first load while m_strChoicesModel is still empty, takes the
    // choices stored for that model instead.
    if (strModel == m_strChoicesModel) {
        // The same model again (another language): the same signals.
        for (int k = 0; k < 4; ++k) {
            if (anIndex[k] >= 0 && anIndex[k] < listLabels.size())
                aCombos[k]->setCurrentIndex(anIndex[k]);
        }
    } else {
        m_strChoicesModel = strModel;
        RestoreChoices();
    }
    // Cleared only after the lists and RestoreChoices have settled, so none of the index changes
    // above writes the settings.
    m_bRestoring = false;

    // This branch is taken only when the model defines the stop register; its addr and val are
    // stored as strings under Collect.
    const QJsonObject jsonStop = MonitorRegister(m_pCapture->Model(), ScopeReg::CtrlStop);
    if (!jsonStop.isEmpty()) {
        // The main window sends this stop by itself after connecting, in case
        // the drive is still streaming from an earlier session.
        QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        settings.setIniCodec("UTF-8");
#endif
        settings.setValue(
            QStringLiteral("Collect/Addr"), jsonStop.value(QStringLiteral("addr")).toString());
        settings.setValue(
            QStringLiteral("Collect/Value"), jsonStop.value(QStringLiteral("val")).toString());
    }
}

void OscilloscopeWidget::SizeChannelPopups()
{
    int nLongest = 0;
    // Only the first list is measured, since all four were filled with the same labels.
    for (int i = 0; i < ui->comBox_Ch1->count(); ++i)
        nLongest = qMax(nLongest, ui->comBox_Ch1->itemText(i).size());
    if (nLongest == 0)
        return;
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    // Without a primary screen, 96 dpi is assumed, which makes the scale factor 1.
    const double dbDpi = pScreen ? pScreen->logicalDotsPerInch() : 96.0;
    // At 9 pt and 96 dpi nUnit is 18, so a longest label of 10 characters gives 18*10*0.75 = 135
    // pixels of popup width.
    const int nUnit = int(font().pointSize() * dbDpi / 96.0 * 2);
    const int nWidth = int(nUnit * nLongest * 0.75);
    if (nWidth <= 0)
        return; // a font sized in pixels has no point size
    for (QComboBox* pCombo : { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 })
        pCombo->view()->setMinimumWidth(nWidth);
}

// ---------------------------------------------------------------- language

void OscilloscopeWidget::SetFileStatus(FileStatus eStatus, const QString& strFile)
{
    // The status and its file name are kept so that changeEvent can rebuild the text in a new
    // language.
    m_eFileStatus = eStatus;
    m_strStatusFile = strFile;
    QString strText;
    switch (eStatus) {
    case FileStatus::NotSaved:
        strText = tr("文件未保存");
        break;
    case FileStatus::Saved:
        strText = tr("文件已保存");
        break;
    case FileStatus::Exported:
        strText = tr("已导出%1").arg(strFile);
        break;
    case FileStatus::Loaded:
        strText = tr("已读入%1").arg(strFile);
        break;
    case FileStatus::SaveCancelled:
        strText = tr("保存已取消");
        break;
    case FileStatus::LoadCancelled:
        strText = tr("读入已取消");
        break;
    }
    ui->label_filestatu->setText(strText);
}

void OscilloscopeWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        setWindowTitle(tr("示波器监控"));
        // retranslateUi puts back the designer texts, so these buttons are set again from the
        // current capture and pause state.
        ui->pushBtn_CollectPlot->setText(m_bCapturing ? tr("停止采集") : tr("开始采集"));
        ui->pushBtn_PausePlotData->setText(
            m_bCapturing && m_decoder.IsPaused() ? tr("继续采集") : tr("暂停采集"));
        SetFileStatus(m_eFileStatus, m_strStatusFile);
        ShowTriggerState();
        // Signal names in the new language, the same signals chosen.
        if (!m_bCapturing)
            LoadMonitorSection();
        // Translated labels change width, so the panel's fixed width is worked out again.
        FitSidePanel();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------- remembered choices

namespace {
// Each call opens a fresh QSettings in UTF-8. The caller's temporary is destroyed at the end of
// its statement, and that is when QSettings writes pending changes.
std::unique_ptr<QSettings> SysConfig()
{
    auto pSettings = std::make_unique<QSettings>(ServoSettingsFile(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    pSettings->setIniCodec("UTF-8");
#endif
    return pSettings;
}
} // namespace

// Each channel is stored by its signal's addr rather than its list index, so a restore still finds
// it if the model's order changes.
STU_SCOPE_CHOICES OscilloscopeWidget::Choices() const
{
    STU_SCOPE_CHOICES stu;
    const QJsonArray jsonChannels = MonitorChannels(m_pCapture->Model());
    const std::array<QCheckBox*, 4> aChecks
        = { ui->checkBox_Ch1, ui->checkBox_Ch2, ui->checkBox_Ch3, ui->checkBox_Ch4 };
    const std::array<QComboBox*, 4> aCombos
        = { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 };
    for (int k = 0; k < 4; ++k) {
        stu.abEnabled[k] = aChecks[k]->isChecked();
        stu.astrSignal[k] = jsonChannels.at(aCombos[k]->currentIndex())
                                .toObject()
                                .value(QStringLiteral("addr"))
                                .toString();
    }
    stu.nPeriod = ui->spinBox_Period->value();
    stu.stuTrigger = TriggerSettings();
    // The index is clamped to 0..2, so an empty combo (index -1) gives mode 0.
    stu.eAxisMode = ScopeAxisMode(qBound(0, ui->comBox_YAxes->currentIndex(), 2));
    stu.bFollow = ui->checkBox_Follow->isChecked();
    return stu;
}

void OscilloscopeWidget::SaveChoices()
{
    // Nothing is written while lists are being filled or restored, before any model is known, or
    // when the lists are empty.
    if (m_bRestoring || m_strChoicesModel.isEmpty() || ui->comBox_Ch1->count() == 0)
        return;
    WriteScopeChoices(*SysConfig(), m_strChoicesModel, Choices());
}

void OscilloscopeWidget::RestoreChoices()
{
    // Starts from the current controls, so stu holds the present values wherever ReadScopeChoices
    // leaves it unchanged.
    STU_SCOPE_CHOICES stu = Choices();
    // When no choices are stored for this model, nothing changes.
    if (!ReadScopeChoices(*SysConfig(), m_strChoicesModel, stu))
        return;
    const QJsonArray jsonChannels = MonitorChannels(m_pCapture->Model());
    const std::array<QCheckBox*, 4> aChecks
        = { ui->checkBox_Ch1, ui->checkBox_Ch2, ui->checkBox_Ch3, ui->checkBox_Ch4 };
    const std::array<QComboBox*, 4> aCombos
        = { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 };
    for (int k = 0; k < 4; ++k) {
        // Each setter here fires a saving connection; the caller's m_bRestoring keeps those from
        // writing half-restored choices.
        aChecks[k]->setChecked(stu.abEnabled[k]);
        // A signal the model no longer has leaves the list where it is.
        for (int i = 0; i < jsonChannels.size(); ++i) {
            // An empty stored signal matches nothing, so that channel keeps its list position.
            if (!stu.astrSignal[k].isEmpty()
                && jsonChannels.at(i).toObject().value(QStringLiteral("addr")).toString()
                    == stu.astrSignal[k]) {
                aCombos[k]->setCurrentIndex(i);
                break;
            }
        }
    }
    ui->spinBox_Period->setValue(stu.nPeriod);
    SetTriggerSettings(stu.stuTrigger);
    ui->comBox_YAxes->setCurrentIndex(int(stu.eAxisMode));
    ui->checkBox_Follow->setChecked(stu.bFollow);
}

void OscilloscopeWidget::ConnectChoiceSaving()
{
    // Any change to a tracked control saves the whole choice set, not just the control that
    // changed.
    const auto save = [this] { SaveChoices(); };
    for (QCheckBox* pCheck : { ui->checkBox_Ch1, ui->checkBox_Ch2, ui->checkBox_Ch3,
             ui->checkBox_Ch4, ui->checkBox_Follow })
        connect(pCheck, &QCheckBox::toggled, this, save);
    for (QComboBox* pCombo : { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4,
             ui->comBox_TrigMode, ui->comBox_TrigSource, ui->comBox_TrigEdge, ui->comBox_YAxes })
        connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, save);
    for (QSpinBox* pSpin : { ui->spinBox_Period, ui->spinBox_TrigPre, ui->spinBox_RecordLength })
        connect(pSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, save);
    for (QDoubleSpinBox* pSpin : { ui->dSpinBox_TrigLevel, ui->dSpinBox_TrigHyst })
        connect(pSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, save);
}

// ---------------------------------------------------------------- trigger

void OscilloscopeWidget::ConnectExtraControls()
{
    // Export runs only for a non-empty path; cancelling the file dialog does nothing.
    connect(ui->pushBtn_ExportCsv, &QPushButton::clicked, this, [this] {
        const QString strPath = ChooseFileToSave(this, tr("导出CSV"),
            QCoreApplication::applicationDirPath(), tr("CSV 文件 (*.csv)"), QStringLiteral("csv"));
        if (!strPath.isEmpty())
            ExportCsvFile(strPath);
    });
    connect(ui->pushBtn_ExportPng, &QPushButton::clicked, this, [this] {
        const QString strPath = ChooseFileToSave(this, tr("导出图片"),
            QCoreApplication::applicationDirPath(), tr("PNG 图片 (*.png)"), QStringLiteral("png"));
        if (!strPath.isEmpty())
            ExportPngFile(strPath);
    });
    connect(
        ui->checkBox_Measure, &QCheckBox::toggled, m_pPlot, &ServoCustomPlot::SetMeasureCursors);
    connect(ui->checkBox_Follow, &QCheckBox::toggled, this,
        [this](bool bOn) { m_pPlot->SetFollow(bOn && m_bCapturing); });
    connect(ui->comBox_YAxes, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int nIndex) { m_pPlot->SetAxisMode(ScopeAxisMode(qBound(0, nIndex, 2))); });
}

void OscilloscopeWidget::FitSidePanel()
{
    // Two columns of controls, as wide as they need; only the height scrolls.
    ui->widget_2->adjustSize();
    // The scroll bar's width is added so a vertical scroll bar never covers the right column of
    // controls.
    ui->scrollArea_Panel->setFixedWidth(ui->widget_2->minimumSizeHint().width()
        + ui->scrollArea_Panel->verticalScrollBar()->sizeHint().width());
}

bool OscilloscopeWidget::ExportCsvFile(const QString& strPath)
{
    // The plot's own period is used when it is positive, so a loaded file exports with its
    // recorded period; otherwise the spin box value is used.
    const int nPeriod = m_pPlot->Period() > 0 ? m_pPlot->Period() : ui->spinBox_Period->value();
    // On the worker, from snapshots of the channels, like a save.
    if (!m_pSaver->ExportCsv(strPath, ScopeSecondsPerKey(nPeriod), m_pPlot->CsvColumns()))
        return false;
    if (!FinishFileWork(*m_pSaver, tr("正在导出 %1…").arg(QFileInfo(strPath).fileName()),
            tr("导出已取消"), tr("导出失败：%1")))
        return false;
    SetFileStatus(FileStatus::Exported, QFileInfo(strPath).fileName());
    return true;
}

bool OscilloscopeWidget::ExportPngFile(const QString& strPath)
{
    // PNG export runs synchronously on the GUI thread, with no progress dialog.
    if (!m_pPlot->savePng(strPath)) {
        ShowFileError(tr("导出失败：无法写入 %1").arg(strPath));
        return false;
    }
    SetFileStatus(FileStatus::Exported, QFileInfo(strPath).fileName());
    return true;
}

STU_SCOPE_TRIGGER OscilloscopeWidget::TriggerSettings() const
{
    STU_SCOPE_TRIGGER stu;
    // Indexes are clamped, so an empty combo (-1) maps to the first mode and to channel 0.
    stu.eMode = ScopeTriggerMode(qBound(0, ui->comBox_TrigMode->currentIndex(), 2));
    stu.nChannel = qMax(0, ui->comBox_TrigSource->currentIndex());
    // Any edge index other than 1 counts as rising.
    stu.eEdge = ui->comBox_TrigEdge->currentIndex() == 1 ? ScopeTriggerEdge::Falling
                                                         : ScopeTriggerEdge::Rising;
    stu.dbLevel = ui->dSpinBox_TrigLevel->value();
    stu.dbHysteresis = ui->dSpinBox_TrigHyst->value();
    stu.nPrePercent = ui->spinBox_TrigPre->value();
    stu.nLength = ui->spinBox_RecordLength->value();
    return stu;
}

void OscilloscopeWidget::SetTriggerSettings(const STU_SCOPE_TRIGGER& stuTrigger)
{
    ui->comBox_TrigMode->setCurrentIndex(int(stuTrigger.eMode));
    // The source is clamped to 0..3, so a stored channel outside the four lists still selects one.
    ui->comBox_TrigSource->setCurrentIndex(qBound(0, stuTrigger.nChannel, 3));
    ui->comBox_TrigEdge->setCurrentIndex(stuTrigger.eEdge == ScopeTriggerEdge::Falling ? 1 : 0);
    ui->dSpinBox_TrigLevel->setValue(stuTrigger.dbLevel);
    ui->dSpinBox_TrigHyst->setValue(stuTrigger.dbHysteresis);
    ui->spinBox_TrigPre->setValue(stuTrigger.nPrePercent);
    ui->spinBox_RecordLength->setValue(stuTrigger.nLength);
}

void OscilloscopeWidget::ShowTriggerState()
{
    QString strText;
    // During a non-Auto capture the label shows waiting or recording. Otherwise text remains only
    // while the trigger reports done, and the label is cleared in every other case.
    if (m_trigger.Settings().eMode != ScopeTriggerMode::Auto && m_bCapturing)
        strText = m_trigger.IsRecording() ? tr("已触发，记录中…") : tr("等待触发…");
    else if (m_trigger.IsDone())
        strText = tr("已触发（单次）");
    ui->label_TrigState->setText(strText);
}

// ---------------------------------------------------------------- capture

void OscilloscopeWidget::ShowWarning(const QString& strText)
{
    // One custom button with the accept role, so the box shows a single translated close button.
    QMessageBox box(QMessageBox::Warning, tr("提示"), strText, QMessageBox::NoButton, this);
    box.addButton(tr("关闭"), QMessageBox::AcceptRole);
    box.exec();
}

void OscilloscopeWidget::ShowFileError(const QString& strText, const QString& strDetail)
{
    QMessageBox box(QMessageBox::Warning, tr("error"), strText, QMessageBox::Ok, this);
    box.setInformativeText(strDetail);
    box.exec();
}

void OscilloscopeWidget::SetChannelControlsEnabled(bool bOn)
{
    // Called with false when a capture starts and with true when it stops; the channel selection
    // combos are left enabled.
    for (QCheckBox* pCheck :
        { ui->checkBox_Ch1, ui->checkBox_Ch2, ui->checkBox_Ch3, ui->checkBox_Ch4 })
        pCheck->setEnabled(bOn);
    ui->pushBtn_ReadPlotData->setEnabled(bOn);
    ui->pushBtn_WriteData->setEnabled(bOn);
    ui->pushBtn_AutoScaling->setEnabled(bOn);
    // A capture keeps the trigger it started with.
    for (QWidget* pWidget : std::initializer_list<QWidget*> { ui->comBox_TrigMode,
             ui->comBox_TrigSource, ui->comBox_TrigEdge, ui->dSpinBox_TrigLevel,
             ui->dSpinBox_TrigHyst, ui->spinBox_TrigPre, ui->spinBox_RecordLength })
        pWidget->setEnabled(bOn);
    ui->spinBox_MaxMinutes->setEnabled(bOn);
}

bool OscilloscopeWidget::StartCapture()
{
    const std::array<QCheckBox*, 4> aChecks
        = { ui->checkBox_Ch1, ui->checkBox_Ch2, ui->checkBox_Ch3, ui->checkBox_Ch4 };
    const std::array<QComboBox*, 4> aCombos
        = { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 };
    std::array<bool, 4> abEnabled {};
    std::array<int, 4> anIndex {};
    // Names are taken from the list texts at start, so the plot and any saved file carry the
    // labels as they were shown.
    m_listCaptureNames.clear();
    for (int k = 0; k < 4; ++k) {
        abEnabled[k] = aChecks[k]->isChecked();
        anIndex[k] = aCombos[k]->currentIndex();
        m_listCaptureNames.append(aCombos[k]->currentText());
    }

    // A trigger on a channel that is not recorded would never fire.
    const STU_SCOPE_TRIGGER stuTrigger = TriggerSettings();
    // With channels 1 and 2 checked and the source on channel 3, abEnabled[2] is false and the
    // start is refused. With no channel checked at all, this check is skipped.
    if (stuTrigger.eMode != ScopeTriggerMode::Auto
        && abEnabled[0] | abEnabled[1] | abEnabled[2] | abEnabled[3]
        && !abEnabled[stuTrigger.nChannel]) {
        ShowWarning(tr("触发信源通道未选中！"));
        return false;
    }
    // Program returns an empty string on success and the message to show otherwise; nothing has
    // been started when it fails.
    const QString strFailure = m_pCapture->Program(abEnabled, anIndex, ui->spinBox_Period->value());
    if (!strFailure.isEmpty()) {
        ShowWarning(strFailure);
        return false;
    }
    // Anything still buffered or queued was cut for the previous channel layout.
    m_decoder.Start(m_pCapture->Channels(), m_pCapture->SampleBytes());
    // The trigger controls are locked for the whole capture, so this reset matches stuTrigger
    // checked above.
    m_trigger.Reset(TriggerSettings());
    // The plot gets the period that Program settled on, read from m_pCapture rather than the spin
    // box.
    m_pPlot->SetupChannels(m_listCaptureNames, abEnabled[0], abEnabled[1], abEnabled[2],
        abEnabled[3], ui->checkBox_Scatter->isChecked(), m_pCapture->Period());
    const QJsonArray jsonChannels = MonitorChannels(m_pCapture->Model());
    QStringList listUnits;
    for (int k = 0; k < 4; ++k)
        listUnits.append(
            jsonChannels.at(anIndex[k]).toObject().value(QStringLiteral("unit")).toString());
    m_pPlot->SetChannelUnits(listUnits);
    for (int k = 0; k < 4; ++k)
        m_pPlot->SetChannelCoef(k, m_pCapture->Channels()[size_t(k)].dbCoef);
    // Minutes at this capture's period; older sets are dropped beyond.
    m_pPlot->SetMaxSamples(
        qint64(ui->spinBox_MaxMinutes->value()) * 60 * 10000 / m_pCapture->Period());
    m_pFrameTimer->start(kFrameTickMs);
    m_pCapture->Launch();

    SetChannelControlsEnabled(false);
    ui->pushBtn_PausePlotData->setEnabled(true);
    return true;
}

void OscilloscopeWidget::RunStopSequence()
{
    // Following is turned off first, so the view stops scrolling with the last samples.
    m_pPlot->SetFollow(false);
    m_decoder.Stop();
    m_pCapture->Stop();

    ui->widget_CustomPlot->setEnabled(true);
    SetChannelControlsEnabled(true);
    ui->pushBtn_PausePlotData->setEnabled(false);
    // The pause button goes back to its unpaused text, ready for the next capture.
    ui->pushBtn_PausePlotData->setText(tr("暂停采集"));
}

// Toggles the capture. m_bCapturing is set only after StartCapture succeeds, so a refused start
// leaves all state as it was. m_bHasPlotData is false while running and true after a stop, which
// is what the save button checks.
void OscilloscopeWidget::on_pushBtn_CollectPlot_clicked()
{
    if (!m_bCapturing) {
        if (!StartCapture())
            return;
        m_bCapturing = true;
        m_bHasPlotData = false;
        ui->pushBtn_CollectPlot->setText(tr("停止采集"));
        m_pPlot->SetFollow(ui->checkBox_Follow->isChecked());
        emit Sigban_move(true);
        ShowTriggerState();
    } else {
        RunStopSequence();
        m_bCapturing = false;
        m_bHasPlotData = true;
        ui->pushBtn_CollectPlot->setText(tr("开始采集"));
        emit Sigban_move(false);
        ShowTriggerState();
    }
}

// Does the same as the stop branch of the button handler, without refreshing the trigger label,
// and does nothing when idle, so closeEvent can always call it.
void OscilloscopeWidget::StopCapture()
{
    if (!m_bCapturing)
        return;
    RunStopSequence();
    m_bCapturing = false;
    ui->pushBtn_CollectPlot->setText(tr("开始采集"));
    // The recording stays usable: it can be saved, and the cursor follows the
    // mouse again.
    m_bHasPlotData = true;
    emit Sigban_move(false);
}

void OscilloscopeWidget::closeEvent(QCloseEvent* event)
{
    // Streaming stops before the window closes.
    StopCapture();
    QWidget::closeEvent(event);
}

void OscilloscopeWidget::on_pushBtn_PausePlotData_clicked()
{
    // Only the decoder is paused; m_pCapture is not told. Auto scaling is offered while the view
    // is still.
    if (!m_decoder.IsPaused()) {
        m_decoder.SetPaused(true);
        ui->pushBtn_PausePlotData->setText(tr("继续采集"));
        ui->pushBtn_AutoScaling->setEnabled(true);
        emit Sigban_move(false);
    } else {
        m_decoder.SetPaused(false);
        ui->pushBtn_PausePlotData->setText(tr("暂停采集"));
        ui->pushBtn_AutoScaling->setEnabled(false);
        emit Sigban_move(true);
    }
}

// ---------------------------------------------------------------- receiving

void OscilloscopeWidget::OnReceiveData(
    void* pWidget, STU_OSCILL_CTL& stuOscill, QByteArray baCmdData)
{
    // The manager's signal reaches every window; only replies addressed to this widget are
    // handled.
    if (pWidget != this)
        return;
    const int nMode = ServoManageCtl::GetInstance()->GetCommMode();
    // Over Modbus, replies tagged SCOPE_TAG_START carry the sample stream and go to the decoder;
    // any other tag is a command reply for the capture.
    if (nMode == COMM_MODBUS) {
        if (stuOscill.nTag == SCOPE_TAG_START)
            m_decoder.FeedSerial(baCmdData);
        else
            m_pCapture->TakeReply(nMode, stuOscill.nTag, baCmdData);
    } else if (nMode == COMM_CANBUS) {
        // Over CAN, data frames go to the decoder, and a true result sends the drive answer. Other
        // frames get the same answer when IsScopeDriveRequest says so, and are then passed to
        // TakeReply either way. Any other comm mode is ignored.
        if (stuOscill.nDataFrame == 1) {
            if (m_decoder.FeedCan(baCmdData))
                m_pCapture->SendDriveAnswer();
        } else {
            if (IsScopeDriveRequest(baCmdData))
                m_pCapture->SendDriveAnswer();
            m_pCapture->TakeReply(nMode, stuOscill.nTag, baCmdData);
        }
    }
}

void OscilloscopeWidget::onTimeFrameData()
{
    // Ticks with no queued frames do nothing.
    if (m_decoder.QueuedFrames() == 0)
        return;
    const bool bCan = ServoManageCtl::GetInstance()->GetCommMode() == COMM_CANBUS;
    // All pending sets are taken in one go; TakeSamples is told whether the frames came over CAN.
    const QList<ScopeSampleList> listSets = m_decoder.TakeSamples(bCan);
    const STU_SCOPE_TRIGGER& stuTrigger = m_trigger.Settings();
    // Auto mode bypasses the trigger and plots every set as it arrives.
    if (stuTrigger.eMode == ScopeTriggerMode::Auto) {
        for (const ScopeSampleList& samples : listSets)
            m_pPlot->AddSamplePoints(samples);
        return;
    }
    QList<STU_SCOPE_RECORD> listRecords;
    m_trigger.Feed(listSets, listRecords);
    if (!listRecords.isEmpty())
        m_pPlot->ShowRecord(listRecords.last(), stuTrigger.PreSets(), stuTrigger.nLength);
    // A single shot ends the capture once its record is in.
    if (m_trigger.IsDone() && m_bCapturing)
        on_pushBtn_CollectPlot_clicked();
    ShowTriggerState();
}

// ---------------------------------------------------------------- plot settings

void OscilloscopeWidget::onWheelEvent(QWheelEvent* event)
{
    m_pPlot->WheelZoom(event);
}

void OscilloscopeWidget::on_pushBtn_AutoScaling_clicked()
{
    m_pPlot->AutoScale();
}

void OscilloscopeWidget::on_checkBox_Cursor_stateChanged(int arg1)
{
    // A partially checked state leaves the cursor as it is.
    if (arg1 == Qt::Unchecked)
        m_pPlot->SetCursorVisible(false);
    else if (arg1 == Qt::Checked)
        m_pPlot->SetCursorVisible(true);
}

// The handlers pass 1 for X, 2 for Y and 3 for both.
void OscilloscopeWidget::on_radioBtn_ScaleX_clicked(bool checked)
{
    if (checked)
        m_pPlot->SetZoomMode(1);
}

void OscilloscopeWidget::on_radioBtn_ScaleY_clicked(bool checked)
{
    if (checked)
        m_pPlot->SetZoomMode(2);
}

void OscilloscopeWidget::on_radioBtn_ScaleXY_clicked(bool checked)
{
    if (checked)
        m_pPlot->SetZoomMode(3);
}

// clicked fires only on user action, so setChecked in RestoreChoices does not change curve
// visibility.
void OscilloscopeWidget::on_checkBox_Ch1_clicked(bool checked)
{
    m_pPlot->SetChannelVisible(0, checked);
}

void OscilloscopeWidget::on_checkBox_Ch2_clicked(bool checked)
{
    m_pPlot->SetChannelVisible(1, checked);
}

void OscilloscopeWidget::on_checkBox_Ch3_clicked(bool checked)
{
    m_pPlot->SetChannelVisible(2, checked);
}

void OscilloscopeWidget::on_checkBox_Ch4_clicked(bool checked)
{
    m_pPlot->SetChannelVisible(3, checked);
}

void OscilloscopeWidget::on_checkBox_Scatter_clicked(bool checked)
{
    m_pPlot->SetScatter(checked);
}

// ---------------------------------------------------------------- plot data files

void OscilloscopeWidget::on_pushBtn_WriteData_clicked()
{
    // m_bHasPlotData is set only when a capture stops.
    if (!m_bHasPlotData) {
        ShowFileError(tr("无图表数据!"));
        return;
    }
    const QString strPath = ChooseFileToSave(this, tr("选择要保存的文件"),
        QCoreApplication::applicationDirPath(), tr("数据文件 (*.csv)"), QStringLiteral("csv"));
    if (strPath.isEmpty())
        return;
    SavePlotDataFile(strPath);
}

bool OscilloscopeWidget::SavePlotDataFile(const QString& strPath)
{
    QString strError;
    // CanSaveFile is checked before any snapshot is taken, and its reason is shown as the detail
    // text.
    if (!CanSaveFile(strPath, strError)) {
        ShowFileError(tr("open file failure!"), strError);
        return false;
    }
    // Written on a worker from snapshots of the channels, in one piece: a full
    // disk keeps the old recording.
    QList<STU_PLOT_SAVE_CHANNEL> listChannels;
    for (const auto& entry : m_pPlot->ChannelGraphs())
        listChannels.append(
            { entry.first, entry.second->name(), m_pPlot->ChannelData(entry.first) });
    // A false from Save means no job started, so the buttons are untouched.
    if (!m_pSaver->Save(strPath, listChannels))
        return false;
    // Save and load are locked while the job runs, because FinishFileWork keeps events flowing and
    // another click could start a second file job.
    ui->pushBtn_WriteData->setEnabled(false);
    ui->pushBtn_ReadPlotData->setEnabled(false);
    const bool bSaved
        = FinishFileWork(*m_pSaver, tr("正在保存 %1…").arg(QFileInfo(strPath).fileName()),
            tr("保存已取消"), tr("文件未保存：%1"));
    // Both buttons return to the capture-dependent state, which is disabled during a capture.
    ui->pushBtn_WriteData->setEnabled(!m_bCapturing);
    ui->pushBtn_ReadPlotData->setEnabled(!m_bCapturing);
    if (!bSaved)
        return false;
    // The period goes beside the file, which keeps its own format.
    STU_PLOT_META stuMeta;
    stuMeta.nPeriod = m_pPlot->Period();
    // A period of 0 writes no meta file. A meta failure is reported, but the save still counts as
    // done.
    if (stuMeta.nPeriod > 0 && !WritePlotMeta(strPath, stuMeta, strError))
        ShowFileError(tr("数据已保存，采样周期未保存：%1").arg(strError));
    SetFileStatus(FileStatus::Saved);
    return true;
}

bool OscilloscopeWidget::FinishFileWork(ScopeFileJob& job, const QString& strLabel,
    const QString& strCancelled, const QString& strFailure)
{
    if (job.IsRunning()) {
        QProgressDialog dialog(strLabel, tr("取消"), 0, 1000, this);
        dialog.setObjectName(QStringLiteral("progress_PlotFile"));
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(400);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        connect(&dialog, &QProgressDialog::canceled, &job, &ScopeFileJob::Cancel);
        // The window stays drawn and the dialog answers while the worker runs.
        QEventLoop loop;
        connect(&job, &ScopeFileJob::sigFinished, &loop, &QEventLoop::quit);
        QTimer timer;
        connect(&timer, &QTimer::timeout, &dialog, [&] { dialog.setValue(job.Progress()); });
        timer.start(30);
        // Asked again just before exec: the job may have finished while the dialog was being set
        // up, and a sigFinished already emitted would never quit the loop.
        if (job.IsRunning())
            loop.exec();
    }
    // Also reached directly when the job had ended before this call.
    if (job.WasCancelled()) {
        ui->label_filestatu->setText(strCancelled);
        return false;
    }
    if (!job.Succeeded()) {
        ShowFileError(strFailure.arg(job.ErrorText()));
        return false;
    }
    return true;
}

void OscilloscopeWidget::on_pushBtn_ReadPlotData_clicked()
{
    const QString strPath = ChooseFileToOpen(this, tr("选择要打开的文件"),
        QCoreApplication::applicationDirPath(), tr("数据文件 (*.csv)"));
    if (strPath.isEmpty())
        return;
    LoadPlotDataFile(strPath);
}

bool OscilloscopeWidget::LoadPlotDataFile(const QString& strPath)
{
    switch (m_pLoader->Load(strPath)) {
    // A load is already running; nothing is shown.
    case PlotFileLoader::Outcome::Busy:
        return false;
    case PlotFileLoader::Outcome::OpenFailed:
        ShowFileError(tr("open file failure!"));
        return false;
    case PlotFileLoader::Outcome::ParseFailed:
        ShowFileError(tr("数据解析异常!\n%1").arg(m_pLoader->ErrorText()));
        return false;
    case PlotFileLoader::Outcome::Started:
        break;
    }
    // Starting a capture or another load now would mix with this file.
    ui->pushBtn_ReadPlotData->setEnabled(false);
    ui->pushBtn_CollectPlot->setEnabled(false);
    // On failure nothing of the file is shown; the plot keeps what it had.
    if (!FinishFileWork(*m_pLoader, tr("正在读入 %1…").arg(QFileInfo(strPath).fileName()),
            tr("读入已取消"), tr("数据解析异常!\n%1")))
        return false;
    // Names and channel flags are read from the loader only after the job succeeded.
    const QStringList& listNames = m_pLoader->Names();
    const std::array<bool, 4>& abHas = m_pLoader->HasChannel();
    // Drawn with the period it was recorded with, when that was kept beside it.
    STU_PLOT_META stuMeta;
    // The result is not checked; with no meta read, stuMeta keeps its default period and
    // SetupChannels gets it as is.
    ReadPlotMeta(strPath, stuMeta);
    m_pPlot->SetupChannels(listNames, abHas[0], abHas[1], abHas[2], abHas[3],
        ui->checkBox_Scatter->isChecked(), stuMeta.nPeriod);
    // The file keeps no units: those of the model's signals of the same names.
    const QJsonArray jsonChannels = MonitorChannels(m_pCapture->Model());
    QStringList listUnits;
    // Units are matched by display name, with the first signal of that name winning; a name the
    // model lacks gets an empty unit.
    for (const QString& strName : listNames) {
        QString strUnit;
        for (const QJsonValue& value : jsonChannels) {
            if (value.toObject().value(QStringLiteral("name")).toString() == strName) {
                strUnit = value.toObject().value(QStringLiteral("unit")).toString();
                break;
            }
        }
        listUnits.append(strUnit);
    }
    m_pPlot->SetChannelUnits(listUnits);
    // Only channels present in the file get data; the others stay as SetupChannels left them.
    for (int k = 0; k < 4; ++k) {
        if (abHas[size_t(k)])
            m_pPlot->SetChannelData(k, m_pLoader->Data(k));
    }
    SetFileStatus(FileStatus::Loaded, QFileInfo(strPath).fileName());
    return true;
}

// Takes one value with its sample index, in the form sigSendPlotData delivers, and adds it to the
// plot.
void OscilloscopeWidget::OnReceivePlotData(int nChannel, int nIdx, double dbValue)
{
    m_pPlot->AddFilePoint(nChannel, nIdx, dbValue);
}

// Runs on the loader's sigFinished; the read button stays off during a capture, while capture is
// always allowed again.
void OscilloscopeWidget::OnFinishedPlotData()
{
    ui->pushBtn_ReadPlotData->setEnabled(!m_bCapturing);
    ui->pushBtn_CollectPlot->setEnabled(true);
}
