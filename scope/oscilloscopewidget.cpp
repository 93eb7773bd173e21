#include "oscilloscopewidget.h"

#include "cloadplotdata.h"
#include "filedialogs.h"
#include "plotdatafile.h"
#include "savefile.h"
#include "scopemodel.h"
#include "servoconv.h"
#include "servocustomplot.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "ui_oscilloscopewidget.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDomElement>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

namespace {
constexpr int kAckWaitMs = 600;
constexpr int kFrameTickMs = 100;

// The drive's answer to a write of one register: the acknowledgement a capture
// step waits for, read through the one reply check.
bool IsWriteAck(int nMode, const QByteArray& baReply)
{
    const ServoReply stuReply = ReadServoReply(nMode, baReply);
    return stuReply.IsAnswer() && stuReply.nFunc == FUNC_WRITE_ONE;
}

} // namespace

OscilloscopeWidget::OscilloscopeWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::OscilloscopeWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("示波器监控"));
    setWindowIcon(QIcon(QStringLiteral(":/other/image/oscilloscope.png")));

    m_pPlot = new ServoCustomPlot(ui->widget_CustomPlot);
    auto* pLayout = new QVBoxLayout(ui->widget_CustomPlot);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pPlot);
    connect(m_pPlot, &QCustomPlot::mouseWheel, this, &OscilloscopeWidget::onWheelEvent);
    connect(this, &OscilloscopeWidget::Sigban_move, m_pPlot, &ServoCustomPlot::slot_banmove);

    m_pFrameTimer = new QTimer(this);
    connect(m_pFrameTimer, &QTimer::timeout, this, &OscilloscopeWidget::onTimeFrameData);

    // Before any wait of the start sequence connects to the same signal, so that
    // a reply is taken in before the wait ends.
    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendOscillWin, this,
        &OscilloscopeWidget::OnReceiveData);

    ui->pushBtn_PausePlotData->setEnabled(false);
    ui->label_filestatu->setText(QStringLiteral("文件未保存"));
    LoadMonitorSection();
}

OscilloscopeWidget::~OscilloscopeWidget()
{
    for (CLoadPlotData* pLoader : qAsConst(m_listLoaders)) {
        pLoader->requestInterruption();
        pLoader->wait();
        delete pLoader;
    }
    delete ui;
}

// ---------------------------------------------------------------- section

void OscilloscopeWidget::LoadMonitorSection()
{
    QDomElement elemMonitor;
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("MONITOR"), elemMonitor) != 0)
        return;
    m_jsonMonitor = BuildMonitorModel(elemMonitor);

    const QJsonArray jsonChannels = MonitorChannels(m_jsonMonitor);
    QStringList listLabels;
    for (int i = 0; i < jsonChannels.size(); ++i)
        listLabels.append(ScopeChannelLabel(jsonChannels.at(i).toObject(), i));
    for (QComboBox* pCombo : { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 }) {
        pCombo->clear();
        pCombo->addItems(listLabels);
    }
    SizeChannelPopups();

    const QJsonObject jsonStop = MonitorRegister(m_jsonMonitor, ScopeReg::CtrlStop);
    if (!jsonStop.isEmpty()) {
        // The main window sends this stop by itself after connecting, in case
        // the drive is still streaming from an earlier session.
        QSettings settings(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
        settings.setIniCodec("UTF-8");
        settings.setValue(
            QStringLiteral("Collect/Addr"), jsonStop.value(QStringLiteral("addr")).toString());
        settings.setValue(
            QStringLiteral("Collect/Value"), jsonStop.value(QStringLiteral("val")).toString());
    }
}

void OscilloscopeWidget::SizeChannelPopups()
{
    int nLongest = 0;
    for (int i = 0; i < ui->comBox_Ch1->count(); ++i)
        nLongest = qMax(nLongest, ui->comBox_Ch1->itemText(i).size());
    if (nLongest == 0)
        return;
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const double dbDpi = pScreen ? pScreen->logicalDotsPerInch() : 96.0;
    const int nUnit = int(font().pointSize() * dbDpi / 96.0 * 2);
    const int nWidth = int(nUnit * nLongest * 0.75);
    if (nWidth <= 0)
        return; // a font sized in pixels has no point size
    for (QComboBox* pCombo : { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 })
        pCombo->view()->setMinimumWidth(nWidth);
}

// ---------------------------------------------------------------- capture

int OscilloscopeWidget::LastAckTag() const
{
    QMutexLocker locker(&m_mutexTag);
    return m_nLastAckTag;
}

void OscilloscopeWidget::SetLastAckTag(int nTag)
{
    QMutexLocker locker(&m_mutexTag);
    m_nLastAckTag = nTag;
}

void OscilloscopeWidget::ShowWarning(const QString& strText)
{
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("提示"), strText, QMessageBox::NoButton, this);
    box.addButton(QStringLiteral("关闭"), QMessageBox::AcceptRole);
    box.exec();
}

void OscilloscopeWidget::ShowFileError(const QString& strText, const QString& strDetail)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("error"), strText, QMessageBox::Ok, this);
    box.setInformativeText(strDetail);
    box.exec();
}

bool OscilloscopeWidget::WriteAndWait(const QString& strId, int nValue, int nTag)
{
    const QJsonObject jsonReg = MonitorRegister(m_jsonMonitor, strId);
    if (jsonReg.isEmpty())
        return true;
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    // An acknowledgement left from an earlier start must not pass for this write.
    SetLastAckTag(-1);

    QEventLoop loop;
    connect(pManager, &ServoManageCtl::sigSendOscillWin, &loop, &QEventLoop::quit);
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_OSCILL;
    stuCmd.pWidget = this;
    stuCmd.stuOscill.nTag = nTag;
    stuCmd.stuOscill.nDataFrame = 0;
    pManager->AddServoCmd(
        stuCmd, jsonReg.value(QStringLiteral("addr")).toString(), nValue, FUNC_WRITE_ONE);
    QTimer::singleShot(kAckWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return LastAckTag() == nTag;
}

void OscilloscopeWidget::QueueWrite(const QString& strId, int nTag)
{
    const QJsonObject jsonReg = MonitorRegister(m_jsonMonitor, strId);
    if (jsonReg.isEmpty())
        return;
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_OSCILL;
    stuCmd.pWidget = this;
    stuCmd.stuOscill.nTag = nTag;
    ServoManageCtl::GetInstance()->AddServoCmd(stuCmd,
        jsonReg.value(QStringLiteral("addr")).toString(),
        int(HexTextToNumber(jsonReg.value(QStringLiteral("val")).toString())), FUNC_WRITE_ONE);
}

void OscilloscopeWidget::SendDriveAnswer()
{
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_OSCILL;
    stuCmd.pWidget = this;
    stuCmd.stuOscill.nTag = SCOPE_TAG_START;
    ServoManageCtl::GetInstance()->AddServoCmd(
        stuCmd, QLatin1String(kScopeCanAnswerAddr), 0, kScopeCanRequestFunc);
}

void OscilloscopeWidget::SetChannelControlsEnabled(bool bOn)
{
    for (QCheckBox* pCheck :
        { ui->checkBox_Ch1, ui->checkBox_Ch2, ui->checkBox_Ch3, ui->checkBox_Ch4 })
        pCheck->setEnabled(bOn);
    ui->pushBtn_ReadPlotData->setEnabled(bOn);
    ui->pushBtn_WriteData->setEnabled(bOn);
    ui->pushBtn_AutoScaling->setEnabled(bOn);
}

bool OscilloscopeWidget::StartCapture()
{
    const std::array<QCheckBox*, 4> aChecks
        = { ui->checkBox_Ch1, ui->checkBox_Ch2, ui->checkBox_Ch3, ui->checkBox_Ch4 };
    const std::array<QComboBox*, 4> aCombos
        = { ui->comBox_Ch1, ui->comBox_Ch2, ui->comBox_Ch3, ui->comBox_Ch4 };
    std::array<bool, 4> abEnabled {};
    std::array<int, 4> anIndex {};
    m_listCaptureNames.clear();
    for (int k = 0; k < 4; ++k) {
        abEnabled[k] = aChecks[k]->isChecked();
        anIndex[k] = aCombos[k]->currentIndex();
        m_listCaptureNames.append(aCombos[k]->currentText());
    }

    if (!abEnabled[0] && !abEnabled[1] && !abEnabled[2] && !abEnabled[3]) {
        ShowWarning(QStringLiteral("请选择采集通道！"));
        return false;
    }
    const QJsonArray jsonChannels = MonitorChannels(m_jsonMonitor);
    if (jsonChannels.isEmpty()) {
        ShowWarning(QStringLiteral("缺少通道数据！"));
        return false;
    }
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (!pManager->IsServoOpen()) {
        ShowWarning(QStringLiteral("请先打开设备！"));
        return false;
    }

    m_aChannels = ScopeChannels();
    m_nChannelMask = 0;
    m_nSampleBytes = 0;
    // Anything still queued was cut for the previous channel layout.
    m_assembler.Clear();
    m_listFrames.clear();
    std::array<QString, 4> astrAddr;
    std::array<QString, 4> astrTypes;
    for (int k = 0; k < 4; ++k) {
        const QJsonObject jsonChannel = jsonChannels.at(anIndex[k]).toObject();
        STU_SCOPE_CHANNEL& ch = m_aChannels[k];
        ch.strType = jsonChannel.value(QStringLiteral("type")).toString();
        ch.nWidth = ScopeTypeWidth(ch.strType);
        astrTypes[k] = ch.strType;
        if (abEnabled[k]) {
            ch.bEnabled = true;
            ch.dbCoef = jsonChannel.value(QStringLiteral("coef")).toString().toDouble();
            astrAddr[k] = jsonChannel.value(QStringLiteral("addr")).toString();
            m_nSampleBytes += ch.nWidth;
        }
    }
    m_nChannelMask = ScopeChannelMask(abEnabled, astrTypes);

    if (!WriteAndWait(ScopeReg::Enable, m_nChannelMask, SCOPE_TAG_ENABLE)) {
        ShowWarning(QStringLiteral("开启监控通道允许异常！"));
        return false;
    }
    m_nPeriod = ui->spinBox_Period->value();
    if (!WriteAndWait(ScopeReg::Period, m_nPeriod, SCOPE_TAG_PERIOD)) {
        ShowWarning(QStringLiteral("开启监控采样周期异常！"));
        return false;
    }
    const std::array<QString, 4> astrChannelRegs
        = { ScopeReg::Channel1, ScopeReg::Channel2, ScopeReg::Channel3, ScopeReg::Channel4 };
    for (int k = 0; k < 4; ++k) {
        if (!abEnabled[k])
            continue;
        if (!WriteAndWait(
                astrChannelRegs[k], int(HexTextToNumber(astrAddr[k])), SCOPE_TAG_CHANNEL1 + k)) {
            ShowWarning(QStringLiteral("开启监控通道%1异常！").arg(k + 1));
            return false;
        }
    }

    m_pPlot->SetupChannels(m_listCaptureNames, abEnabled[0], abEnabled[1], abEnabled[2],
        abEnabled[3], ui->checkBox_Scatter->isChecked(), m_nPeriod);
    m_pFrameTimer->start(kFrameTickMs);
    if (!MonitorRegister(m_jsonMonitor, ScopeReg::CtrlStart).isEmpty()) {
        QueueWrite(ScopeReg::CtrlStart, SCOPE_TAG_START);
        pManager->SetStreamMode(true);
    }

    for (QCheckBox* pCheck : aChecks)
        pCheck->setEnabled(false);
    ui->pushBtn_ReadPlotData->setEnabled(false);
    ui->pushBtn_WriteData->setEnabled(false);
    ui->pushBtn_AutoScaling->setEnabled(false);
    ui->pushBtn_PausePlotData->setEnabled(true);
    return true;
}

void OscilloscopeWidget::RunStopSequence()
{
    m_nSampleBytes = 0;
    ServoManageCtl::GetInstance()->SetStreamMode(false);
    QueueWrite(ScopeReg::CtrlStop, SCOPE_TAG_STOP);

    ui->widget_CustomPlot->setEnabled(true);
    SetChannelControlsEnabled(true);
    ui->pushBtn_PausePlotData->setEnabled(false);
    ui->pushBtn_PausePlotData->setText(QStringLiteral("暂停采集"));
    m_bPaused = false;
}

void OscilloscopeWidget::on_pushBtn_CollectPlot_clicked()
{
    if (!m_bCapturing) {
        if (!StartCapture())
            return;
        m_bCapturing = true;
        m_bHasPlotData = false;
        ui->pushBtn_CollectPlot->setText(QStringLiteral("停止采集"));
        emit Sigban_move(true);
    } else {
        RunStopSequence();
        m_bCapturing = false;
        m_bHasPlotData = true;
        ui->pushBtn_CollectPlot->setText(QStringLiteral("开始采集"));
        emit Sigban_move(false);
    }
}

void OscilloscopeWidget::StopCapture()
{
    if (!m_bCapturing)
        return;
    RunStopSequence();
    m_bCapturing = false;
    ui->pushBtn_CollectPlot->setText(QStringLiteral("开始采集"));
    // The recording stays usable: it can be saved, and the cursor follows the
    // mouse again.
    m_bHasPlotData = true;
    emit Sigban_move(false);
}

void OscilloscopeWidget::closeEvent(QCloseEvent* event)
{
    StopCapture();
    QWidget::closeEvent(event);
}

void OscilloscopeWidget::on_pushBtn_PausePlotData_clicked()
{
    if (!m_bPaused) {
        m_bPaused = true;
        ui->pushBtn_PausePlotData->setText(QStringLiteral("继续采集"));
        ui->pushBtn_AutoScaling->setEnabled(true);
        emit Sigban_move(false);
    } else {
        m_bPaused = false;
        ui->pushBtn_PausePlotData->setText(QStringLiteral("暂停采集"));
        ui->pushBtn_AutoScaling->setEnabled(false);
        emit Sigban_move(true);
    }
    m_listFrames.clear();
}

// ---------------------------------------------------------------- receiving

void OscilloscopeWidget::OnReceiveData(
    void* pWidget, STU_OSCILL_CTL& stuOscill, QByteArray baCmdData)
{
    if (pWidget != this)
        return;
    const int nMode = ServoManageCtl::GetInstance()->GetCommMode();
    if (nMode == COMM_MODBUS) {
        if (stuOscill.nTag == SCOPE_TAG_START) {
            if (!m_bPaused)
                m_assembler.Feed(baCmdData, m_nSampleBytes, m_listFrames);
        } else if (IsWriteAck(nMode, baCmdData)) {
            SetLastAckTag(stuOscill.nTag);
        }
    } else if (nMode == COMM_CANBUS) {
        if (stuOscill.nDataFrame == 1) {
            // Once stopped (no sample bytes, as on the serial link) the frames
            // still on their way are not glued onto the recording: the manager
            // drops some of them, so the rest would follow it with a gap.
            if (m_bPaused || m_nSampleBytes == 0)
                return;
            switch (ClassifyScopeCanFrame(baCmdData)) {
            case ScopeCanFrameKind::DriveRequest:
                SendDriveAnswer();
                break;
            case ScopeCanFrameKind::Samples:
                m_listFrames.append(baCmdData);
                break;
            case ScopeCanFrameKind::Ignored:
                break;
            }
        } else {
            if (IsScopeDriveRequest(baCmdData))
                SendDriveAnswer();
            if (IsWriteAck(nMode, baCmdData))
                SetLastAckTag(stuOscill.nTag);
        }
    }
}

void OscilloscopeWidget::onTimeFrameData()
{
    if (m_listFrames.isEmpty())
        return;
    QList<QByteArray> listFrames;
    listFrames.swap(m_listFrames);
    const bool bCan = ServoManageCtl::GetInstance()->GetCommMode() == COMM_CANBUS;
    for (const QByteArray& baFrame : qAsConst(listFrames)) {
        const ScopeSampleList samples = bCan ? DecodeCanSampleFrame(baFrame, m_aChannels)
                                             : DecodeSerialSampleFrame(baFrame, m_aChannels);
        if (!samples.isEmpty())
            m_pPlot->AddSamplePoints(samples);
    }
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
    if (arg1 == Qt::Unchecked)
        m_pPlot->SetCursorVisible(false);
    else if (arg1 == Qt::Checked)
        m_pPlot->SetCursorVisible(true);
}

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
    if (!m_bHasPlotData) {
        ShowFileError(QStringLiteral("无图表数据!"));
        return;
    }
    const QString strPath = ChooseFileToSave(this, QStringLiteral("选择要保存的文件"),
        QCoreApplication::applicationDirPath(), QStringLiteral("数据文件 (*.csv)"),
        QStringLiteral("csv"));
    if (strPath.isEmpty())
        return;
    SavePlotDataFile(strPath);
}

bool OscilloscopeWidget::SavePlotDataFile(const QString& strPath)
{
    QString strError;
    if (!CanSaveFile(strPath, strError)) {
        ShowFileError(QStringLiteral("open file failure!"), strError);
        return false;
    }
    // Made whole first and saved in one piece: a full disk keeps the old recording.
    QByteArray baContent;
    QBuffer buffer(&baContent);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    m_pPlot->WritePlotData(stream);
    stream.flush();
    if (!SaveFileAtomically(strPath, baContent, strError)) {
        ShowFileError(QStringLiteral("文件未保存：%1").arg(strError));
        return false;
    }
    ui->label_filestatu->setText(QStringLiteral("文件已保存"));
    return true;
}

void OscilloscopeWidget::on_pushBtn_ReadPlotData_clicked()
{
    const QString strPath = ChooseFileToOpen(this, QStringLiteral("选择要打开的文件"),
        QCoreApplication::applicationDirPath(), QStringLiteral("数据文件 (*.csv)"));
    if (strPath.isEmpty())
        return;
    LoadPlotDataFile(strPath);
}

bool OscilloscopeWidget::LoadPlotDataFile(const QString& strPath)
{
    // One load at a time: points of an earlier file must not land in this one's graphs.
    if (IsLoadingPlotData())
        return false;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowFileError(QStringLiteral("open file failure!"));
        return false;
    }
    QTextStream stream(&file);
    STU_PLOT_FILE stuFile;
    STU_PLOT_FILE_ERROR stuError;
    if (ParsePlotDataFile(stream, stuFile, &stuError) != 0) {
        // Where it stopped, so that nothing is left to guess (or shown as zeros).
        const QString strWhere = stuError.bDataRow ? QStringLiteral("第 %1 行的数据不是数值：%2")
                                                   : QStringLiteral("第 %1 行：%2");
        ShowFileError(
            QStringLiteral("数据解析异常!\n") + strWhere.arg(stuError.nLine).arg(stuError.strText));
        return false;
    }
    file.close();

    m_mapPlotLines = stuFile.mapLines;
    QStringList listNames;
    std::array<bool, 4> abHas {};
    for (int k = 0; k < 4; ++k) {
        listNames.append(stuFile.mapNames.value(k));
        abHas[k] = m_mapPlotLines.contains(k);
    }
    m_nFinishedLoaders = 0;
    for (auto it = m_mapPlotLines.constBegin(); it != m_mapPlotLines.constEnd(); ++it)
        m_listLoaders.append(new CLoadPlotData(it.key(), it.value()));

    m_pPlot->SetupChannels(
        listNames, abHas[0], abHas[1], abHas[2], abHas[3], ui->checkBox_Scatter->isChecked(), 0);

    // Starting a capture or another load now would mix their points with this file's.
    ui->pushBtn_ReadPlotData->setEnabled(false);
    ui->pushBtn_CollectPlot->setEnabled(false);
    for (CLoadPlotData* pLoader : qAsConst(m_listLoaders)) {
        connect(pLoader, &QThread::finished, this, &OscilloscopeWidget::OnFinishedPlotData);
        connect(pLoader, &CLoadPlotData::sigSendPlotBatch, this,
            &OscilloscopeWidget::OnReceivePlotBatch, Qt::QueuedConnection);
        pLoader->start();
    }
    ui->label_filestatu->setText(QStringLiteral("已读入") + QFileInfo(strPath).fileName());
    return true;
}

void OscilloscopeWidget::OnReceivePlotData(int nChannel, int nIdx, double dbValue)
{
    m_pPlot->AddFilePoint(nChannel, nIdx, dbValue);
}

void OscilloscopeWidget::OnReceivePlotBatch(int nChannel, int nFirstIdx, QVector<double> values)
{
    m_pPlot->AddFilePoints(nChannel, nFirstIdx, values);
}

void OscilloscopeWidget::OnFinishedPlotData()
{
    ++m_nFinishedLoaders;
    if (m_nFinishedLoaders < m_listLoaders.size())
        return;
    m_nFinishedLoaders = 0;
    for (CLoadPlotData* pLoader : qAsConst(m_listLoaders)) {
        pLoader->wait();
        delete pLoader;
    }
    m_listLoaders.clear();
    m_mapPlotLines.clear();
    ui->pushBtn_ReadPlotData->setEnabled(!m_bCapturing);
    ui->pushBtn_CollectPlot->setEnabled(true);
}
