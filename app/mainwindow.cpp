/*
 * Builds the main window around the servo manager singleton. The tool bar opens and closes the
 * link, the status bar shows the link state, the connected drive and the current alarm, and the
 * menu actions open the other windows. Connecting runs a fixed sequence: it stops a stale capture,
 * looks up the alarm register and starts a one-second poll. Disconnecting undoes that sequence and
 * turns automatic reopening off. Replies come back through the manager's signal and are matched by
 * the widget pointer their command carried, and the ini file is opened afresh on each use.
 */
#include "mainwindow.h"

#include "alarmrecords.h"
#include "devicewidget.h"
#include "dialogversions.h"
#include "paramsfile.h" // ParseRegisterAddr: one to four hexadecimal digits
#include "scopemodel.h"
#include "servoconv.h"
#include "servomanagectl.h"
#include "servopaths.h"
#include "servoreply.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#ifndef SERVO_COMPANY_URL
#define SERVO_COMPANY_URL "https://www.talvor-servo.example/"
#endif

namespace {

const QColor kGreen(0, 178, 0);
const QColor kRed(255, 0, 0);

// Every label and tool button takes this family, which main maps to installed CJK families when it
// is absent.
QFont ServoFont(int nPointSize)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(nPointSize);
    return font;
}

void SetTextColor(QLabel* pLabel, const QColor& color)
{
    QPalette palette = pLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    pLabel->setPalette(palette);
}

// The button has no parent here; adding it to the tool bar gives it one.
QToolButton* MakeToolButton(const QString& strName, const QString& strText, const QString& strIcon)
{
    auto* pButton = new QToolButton;
    pButton->setObjectName(strName);
    pButton->setText(strText);
    pButton->setIcon(QIcon(strIcon));
    pButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    pButton->setFont(ServoFont(11));
    return pButton;
}

Q_LOGGING_CATEGORY(lcMainWindow, "servo.app")

// Why a remembered capture stop (address and value texts) is not the current
// model's RCTRLSTOP entry; empty when it is, with the model's address text.
QString CollectStopMismatch(const QString& strAddr, const QString& strValue, QString& strModelAddr)
{
    QDomElement monitor;
    // Any nonzero return from GetSection is taken to mean the section is missing.
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("MONITOR"), monitor) != 0)
        return QStringLiteral("the current model has no MONITOR section");
    const QJsonObject jsonStop = MonitorRegister(BuildMonitorModel(monitor), ScopeReg::CtrlStop);
    if (jsonStop.isEmpty())
        return QStringLiteral("the current model has no RCTRLSTOP entry");
    strModelAddr = jsonStop.value(QStringLiteral("addr")).toString();
    const QString strModelValue = jsonStop.value(QStringLiteral("val")).toString();
    quint32 nAddr = 0;
    quint32 nModelAddr = 0;
    quint32 nValue = 0;
    quint32 nModelValue = 0;
    // Both sides are compared as numbers, so "0010" and "10" are the same address; a text that
    // does not parse on either side never matches.
    if (!ParseRegisterAddr(strAddr, nAddr) || !ParseRegisterAddr(strValue, nValue))
        return QStringLiteral("not a register address and value");
    if (!ParseRegisterAddr(strModelAddr, nModelAddr)
        || !ParseRegisterAddr(strModelValue, nModelValue) || nAddr != nModelAddr
        || nValue != nModelValue)
        return QStringLiteral("the current model stops a capture with %1=%2")
            .arg(strModelAddr, strModelValue);
    return QString();
}

// The caller owns the returned object, and each use wraps it in a scoped pointer, so every call
// reads the file as it is at that moment.
QSettings* OpenConfig()
{
    auto* pSettings = new QSettings(ServoSettingsFile(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    pSettings->setIniCodec("UTF-8");
#endif
    return pSettings;
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    m_strFormTitle = windowTitle();
    setWindowState(Qt::WindowMaximized);

    CreateToolBar();
    CreateStatusBar();

    m_pAlarmTimer = new QTimer(this);
    m_pAlarmTimer->setObjectName(QStringLiteral("timer_Alarm"));
    m_pAlarmTimer->setInterval(1000);
    // The timer runs only between ConnectedSequence and DisconnectSequence.
    connect(m_pAlarmTimer, &QTimer::timeout, this, &MainWindow::OnAlarmErrcodeTimer);

    connect(ui->actionDevice, &QAction::triggered, this, &MainWindow::LoadDeviceWidget);
    connect(ui->actionParame, &QAction::triggered, this, &MainWindow::ShowParamsWidget);
    connect(ui->actionDebug, &QAction::triggered, this, &MainWindow::ShowDubegWidget);
    connect(ui->actionServo, &QAction::triggered, this, &MainWindow::ShowAnalyseWidget);
    connect(ui->actionOscill, &QAction::triggered, this, &MainWindow::ShowOscilloscopeWidget);
    connect(ui->actionState, &QAction::triggered, this, &MainWindow::ShowStatusWidget);
    connect(ui->actionUpdate, &QAction::triggered, this, &MainWindow::ShowUpdateWidget);
    connect(ui->actionHelp, &QAction::triggered, this, &MainWindow::OnToolHelpbook);
    connect(ui->actionAlarm, &QAction::triggered, this, &MainWindow::ShowAlarmWidget);
    connect(ui->actionCompany, &QAction::triggered, this, &MainWindow::OnVisitorCompany);
    connect(ui->actionVersion, &QAction::triggered, this, &MainWindow::ShowVersions);
    SetupLanguageMenu();

    LoadServoInfo();

    RegisterServoMetaTypes();
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    // sigSendMainWin carries the manager's replies tagged for the main window; the manager is
    // shared with every other window.
    connect(pManager, &ServoManageCtl::sigSendMainWin, this, &MainWindow::OnReceiveData);
    connect(pManager, &ServoManageCtl::sigSendServoErr, this, &MainWindow::OnServoStateMsg);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::CreateToolBar()
{
    m_pBtnConnect = MakeToolButton(QStringLiteral("toolBtn_Connect"), QString(),
        QStringLiteral(":/other/image/connector.png"));
    m_pBtnDisconnect = MakeToolButton(QStringLiteral("toolBtn_Disconnect"), QString(),
        QStringLiteral(":/other/image/disconnected.png"));
    m_pBtnScope = MakeToolButton(QStringLiteral("toolBtn_Scope"), QString(),
        QStringLiteral(":/other/image/oscilloscope.png"));
    // Disabled until a connect succeeds; ConnectedSequence and DisconnectSequence swap the two
    // buttons.
    m_pBtnDisconnect->setEnabled(false);
    ui->mainToolBar->addWidget(m_pBtnConnect);
    ui->mainToolBar->addWidget(m_pBtnDisconnect);
    ui->mainToolBar->addWidget(m_pBtnScope);
    connect(m_pBtnConnect, &QToolButton::clicked, this, &MainWindow::OnServoConnect);
    connect(m_pBtnDisconnect, &QToolButton::clicked, this, &MainWindow::OnServoDisconnect);
    connect(m_pBtnScope, &QToolButton::clicked, this, &MainWindow::ShowOscilloscopeWidget);
}

void MainWindow::CreateStatusBar()
{
    m_pLabelLink = new QLabel(tr("设备未连接"));
    m_pLabelLink->setObjectName(QStringLiteral("label_Link"));
    m_pLabelLink->setFont(ServoFont(13));
    SetTextColor(m_pLabelLink, kRed);
    ui->statusBar->addWidget(m_pLabelLink);

    m_pLabelDrive = new QLabel;
    m_pLabelDrive->setObjectName(QStringLiteral("label_Drive"));
    m_pLabelDrive->setFont(ServoFont(13));
    ui->statusBar->addWidget(m_pLabelDrive);

    m_pLabelAlarm = new QLabel;
    m_pLabelAlarm->setObjectName(QStringLiteral("label_Alarm"));
    m_pLabelAlarm->setFont(ServoFont(13));
    SetTextColor(m_pLabelAlarm, kRed);
    // Permanent, so the alarm sits at the right end and is not hidden by temporary status
    // messages.
    ui->statusBar->addPermanentWidget(m_pLabelAlarm);
}

void MainWindow::LoadServoInfo()
{
    QScopedPointer<QSettings> pSettings(OpenConfig());
    m_stuServoInfo.strDevModel = pSettings->value(QStringLiteral("ServoInfo/DevModel")).toString();
    m_stuServoInfo.strDevType = pSettings->value(QStringLiteral("ServoInfo/DevType")).toString();
    m_stuServoInfo.strDevPort = pSettings->value(QStringLiteral("ServoInfo/DevPort")).toString();
    m_stuServoInfo.nDevBaud = pSettings->value(QStringLiteral("ServoInfo/DevBaud")).toInt();
    // The tool bar's connect reaches the remembered station at its framing.
    ServoManageCtl::GetInstance()->SetSerialLine(ReadSerialLine(*pSettings));
    // A baud of 0 also covers a missing or non-numeric key, because toInt gives 0 then; in that
    // case no model is selected.
    if (m_stuServoInfo.strDevModel.isEmpty() || m_stuServoInfo.strDevType.isEmpty()
        || m_stuServoInfo.strDevPort.isEmpty() || m_stuServoInfo.nDevBaud == 0)
        return;

    ServoDataCtl* pStore = ServoDataCtl::GetInstance();
    QStringList listModels;
    pStore->GetModelList(listModels);
    // The loop runs through the whole list, so if a model name appears twice, the last index stays
    // selected.
    for (int i = 0; i < listModels.size(); ++i) {
        if (listModels.at(i) == m_stuServoInfo.strDevModel) {
            pStore->SelectModel(i);
            ServoManageCtl::GetInstance()->SetCommMode(m_stuServoInfo.strDevType);
        }
    }
}

QString MainWindow::CompanyUrl()
{
    QScopedPointer<QSettings> pSettings(OpenConfig());
    const QString strUrl = pSettings->value(QStringLiteral("Web/CompanyUrl")).toString().trimmed();
    // The file is plain text anyone may edit: only a web address is handed to the desktop.
    const QUrl url(strUrl, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        return strUrl;
    return QStringLiteral(SERVO_COMPANY_URL);
}

// ---- Connecting and disconnecting ----

void MainWindow::OnServoConnect()
{
    const QString strPort = m_stuServoInfo.strDevPort;
    // "Can%1": the adapter number stands at the fourth character.
    int nDevIndex = 0;
    // "Can1" gives index 1; a shorter name, or a fourth character that is not a digit, gives 0.
    if (strPort.size() > 3 && strPort.at(3).isDigit())
        nDevIndex = strPort.at(3).digitValue();
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (!pManager->OpenServo(strPort, m_stuServoInfo.nDevBaud, nDevIndex)) {
        // As the connection panel: the fixed text, then why (a port the user may
        // not open names the group to join).
        QString strText = tr("串口设备:%1 打开失败！").arg(strPort);
        if (!pManager->LastError().isEmpty())
            strText += QLatin1Char('\n') + pManager->LastError();
        QMessageBox::information(this, tr("提示"), strText);
        return;
    }
    // Reached only when the port opened; btn_state(false) then reaches the slot_ConnectState of
    // every device panel connected to it.
    ConnectedSequence();
    emit btn_state(false);
}

void MainWindow::OnServoDisconnect()
{
    DisconnectSequence();
}

void MainWindow::OnServoState(bool bState)
{
    if (bState)
        ConnectedSequence();
    else
        DisconnectSequence();
}

void MainWindow::ConnectedSequence()
{
    // Queued before the poll timer starts, so a capture left running by an earlier session is
    // asked to stop on every connect.
    SendCollectStop();
    // The alarm register has to be known before the timer fires; without an ERRORALARM entry the
    // poll sends nothing.
    FindAlarmAddr();
    m_pAlarmTimer->start(1000);
    m_pBtnConnect->setEnabled(false);
    m_pBtnDisconnect->setEnabled(true);
    OnServoStateMsg(true);
    ShowConnectedDrive(true);
}

void MainWindow::ShowConnectedDrive(bool bConnected)
{
    m_bDriveShown = bConnected;
    // The title given by whoever shows the window, without an earlier drive.
    const QString strTitle = windowTitle().section(QStringLiteral(" — "), 0, 0);
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    QString strDrive;
    // Only Modbus links name a drive here; any other mode, and every disconnect, leaves the label
    // empty and the title bare.
    if (bConnected && pManager->GetCommMode() == COMM_MODBUS)
        strDrive = SerialLineText(pManager->SerialLine(), m_stuServoInfo.nDevBaud);
    m_pLabelDrive->setText(strDrive);
    setWindowTitle(strDrive.isEmpty() ? strTitle : strTitle + QStringLiteral(" — ") + strDrive);
}

void MainWindow::DisconnectSequence()
{
    StopScopeCapture();
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    pManager->CloseServo();
    pManager->ResetCanLinkFlag();
    // Cleared before OnServoStateMsg(false) below; that call then finds the port closed and
    // reopening off, so reopening stays off.
    SetAutoReconnect(false);
    m_pAlarmTimer->stop();
    m_pBtnDisconnect->setEnabled(false);
    m_pBtnConnect->setEnabled(true);
    OnServoStateMsg(false);
    ShowConnectedDrive(false);
    emit btn_state(true);
}

void MainWindow::SendCollectStop()
{
    // Stops a capture the drive may still be running from an earlier session.
    QScopedPointer<QSettings> pSettings(OpenConfig());
    const QString strAddr = pSettings->value(QStringLiteral("Collect/Addr")).toString();
    const QString strValue = pSettings->value(QStringLiteral("Collect/Value")).toString();
    if (strAddr.isEmpty() || strValue.isEmpty())
        return;
    // The keys are plain text and may have been left by another model, whose
    // register could be anything on this one (a factory reset): only the
    // current model's own stop command goes out. The keys stay for the model
    // that wrote them.
    QString strModelAddr;
    const QString strWhy = CollectStopMismatch(strAddr, strValue, strModelAddr);
    if (!strWhy.isEmpty()) {
        qCWarning(lcMainWindow, "capture stop Collect/Addr=%s Collect/Value=%s not sent: %s",
            qPrintable(strAddr), qPrintable(strValue), qPrintable(strWhy));
        return;
    }
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_MAIN;
    stuCmd.pWidget = this;
    // The model's address text goes out with the remembered value, which HexTextToNumber reads as
    // hex, the same reading the numeric check made.
    ServoManageCtl::GetInstance()->AddServoCmd(
        stuCmd, strModelAddr, int(HexTextToNumber(strValue)), FUNC_WRITE_ONE);
}

void MainWindow::FindAlarmAddr()
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    for (const STU_XML_ITEM& item : qAsConst(listAddr)) {
        // There is no break, so the last ERRORALARM entry is kept; when there is none, the member
        // is left as it was.
        if (item.strId == QLatin1String("ERRORALARM"))
            m_stuAlarmAddr = item;
    }
}

// ---- Link state ----

void MainWindow::SetLinkLabel(const QString& strText, const QColor& color)
{
    m_pLabelLink->setFont(ServoFont(13));
    SetTextColor(m_pLabelLink, color);
    m_pLabelLink->setText(strText);
}

void MainWindow::ShowLinkLabel()
{
    switch (m_eLinkShown) {
    case LinkShown::Start:
        // The start text keeps the colour set when the label was created.
        m_pLabelLink->setText(tr("设备未连接"));
        break;
    case LinkShown::Connected:
        SetLinkLabel(tr("设备已连接!"), kGreen);
        break;
    case LinkShown::Disconnected:
        SetLinkLabel(tr("设备未连接!"), kRed);
        break;
    }
}

void MainWindow::SetAutoReconnect(bool bOn)
{
    // The flag is kept here as well as in the manager, so OnServoStateMsg can tell when a link is
    // already reopening itself.
    m_bAutoReconnect = bOn;
    ServoManageCtl::GetInstance()->SetAutoReconnect(bOn);
}

void MainWindow::OnServoStateMsg(bool bState)
{
    m_eLinkShown = bState ? LinkShown::Connected : LinkShown::Disconnected;
    ShowLinkLabel();
    // A connect turns reopening off; a drop turns it on only as worked out below: false while the
    // update window is shown, true for a port still open or while reopening was already on.
    if (bState) {
        SetAutoReconnect(false);
        return;
    }
    // Reopen only a port that is still ours, and never while the firmware update
    // window holds a serial port of its own. A link that is already reopening itself
    // keeps at it: a failed attempt leaves the port closed until it is back, and the
    // time-outs of requests queued before must not end the attempts.
    SetAutoReconnect(
        !bUpdateShown && (ServoManageCtl::GetInstance()->IsServoOpen() || m_bAutoReconnect));
}

// ---- Alarm polling ----

void MainWindow::OnAlarmErrcodeTimer()
{
    // Without an ERRORALARM address nothing is polled, so the alarm label keeps whatever it last
    // showed.
    if (m_stuAlarmAddr.strValue1.isEmpty())
        return;
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_MAIN;
    stuCmd.pWidget = ui->statusBar; // marks the reply as the alarm code
    // One register is read every second; OnReceiveData picks out the answer by the status bar
    // pointer.
    ServoManageCtl::GetInstance()->AddServoCmd(stuCmd, m_stuAlarmAddr.strValue1, 1, FUNC_READ);
}

void MainWindow::OnReceiveData(void* pWidget, QByteArray baCmdData)
{
    // Every other reply routed to the main window is ignored here, such as the answer to the
    // capture stop, which is tagged with this window.
    if (pWidget != ui->statusBar)
        return;
    // Only a one-register read answer carries an alarm code: a damaged frame or a
    // refusal must not show a wrong alarm, nor clear a real one.
    quint32 nAnswered = 0;
    if (!DecodeHistoryReply(
            ReadServoReply(ServoManageCtl::GetInstance()->GetCommMode(), baCmdData), nAnswered))
        return;
    const int nCode = int(nAnswered);
    // Repeated answers with the same code change nothing, so the page and the alarm signal learn
    // of a code only when it changes.
    if (nCode == nLastAlarm)
        return;
    // Code 0 means no alarm: the label and the alarm page are emptied instead of showing an
    // unknown alarm.
    if (nCode == 0) {
        m_pLabelAlarm->clear();
        SetAlarmPageText(QString()); // the alarm page shows no alarm either
        nLastAlarm = 0;
        return;
    }
    nLastAlarm = nCode;
    ShowAlarm(nCode);
}

void MainWindow::ShowAlarm(int nCode)
{
    QList<STU_XML_ITEM> listCodes;
    ServoDataCtl::GetInstance()->GetErrCodeTable(listCodes);
    // With no error-code table nothing is shown, yet nLastAlarm already holds the code, so that
    // code is not tried again until it changes.
    if (listCodes.isEmpty())
        return;
    const QList<STU_XML_ITEM> listFound = ServoDataCtl::MatchAlarm(listCodes, quint32(nCode));
    // Each match is passed on and the label is overwritten, so when several entries match, the
    // label ends on the last one.
    for (const STU_XML_ITEM& item : listFound) {
        ShowAlarmText(item.DisplayName());
        m_pLabelAlarm->setText(tr("报警状态：") + item.DisplayName());
    }
    if (listFound.isEmpty()) {
        // A code that no entry names is still shown, as the alarm history does.
        const QString strText = UnknownAlarmText(quint32(nCode));
        ShowAlarmText(strText);
        m_pLabelAlarm->setText(strText);
    }
}

void MainWindow::ShowAlarmText(const QString& strText)
{
    SetAlarmPageText(strText);
    // Listeners of sigCurrentAlarm receive the same text the alarm page received.
    emit sigCurrentAlarm(strText);
}

// ---- Model change ----

void MainWindow::OnServoManageInfo(STU_SERVO_COMM sServoInfo)
{
    // Pages are rebuilt only when the model name changes; a change of port, baud or type alone
    // just replaces the stored connection.
    if (sServoInfo.strDevModel != m_stuServoInfo.strDevModel) {
        ReloadParamsPage();
        ReloadDebugPage();
        ReloadStatusPage();
        ReloadScopePage();
        emit sigPagesReload();
    }
    // Stored after the comparison, because the comparison needs the old model.
    m_stuServoInfo = sServoInfo;
}

// ---- Windows of the main window itself ----

void MainWindow::LoadDeviceWidget()
{
    if (IsScopeCapturing()) {
        QMessageBox::information(this, tr("提示"), tr("请先停止示波器采集！"));
        return;
    }
    // Each call makes a new panel that starts from the current connection. Its signals report a
    // model change to OnServoManageInfo and link changes to OnServoState, and btn_state tells it
    // of connects made from the tool bar.
    auto* pPanel = new DeviceWidget(m_stuServoInfo);
    connect(pPanel, &DeviceWidget::sigServoManageInfo, this, &MainWindow::OnServoManageInfo);
    connect(pPanel, &DeviceWidget::sigServoState, this, &MainWindow::OnServoState);
    connect(this, &MainWindow::btn_state, pPanel, &DeviceWidget::slot_ConnectState);
    pPanel->show();
}

void MainWindow::ShowAnalyseWidget()
{
    // Placeholder: the servo analysis functions are not part of this tool yet.
    auto* pWidget = new QWidget;
    pWidget->setObjectName(QStringLiteral("AnalyseWidget"));
    pWidget->setWindowTitle(tr("伺服分析功能"));
    pWidget->setWindowIcon(QIcon(QStringLiteral(":/other/image/analyse.png")));
    pWidget->setAttribute(Qt::WA_DeleteOnClose);
    // Freed on close, and never a reason for the program to quit.
    pWidget->setAttribute(Qt::WA_QuitOnClose, false);
    pWidget->resize(800, 700);
    pWidget->show();
}

void MainWindow::ShowVersions()
{
    auto* pDialog = new DialogVersions;
    // A new dialog for each menu click, freed when it closes.
    pDialog->setAttribute(Qt::WA_DeleteOnClose);
    pDialog->show();
}

QString MainWindow::HelpFilePath()
{
    // The manual's file name follows the interface language at the moment of the click.
    return ServoManualFile(CurrentServoLanguage() == ServoLanguage::English
            ? QStringLiteral("Manual.pdf")
            : QStringLiteral("说明.pdf"));
}

void MainWindow::OnToolHelpbook()
{
    const QString strPath = HelpFilePath();
    // A missing file is reported with its path before any viewer is tried.
    if (!QFileInfo(strPath).isFile()) {
        QMessageBox::information(
            this, tr("提示"), tr("未找到帮助手册：%1").arg(QDir::toNativeSeparators(strPath)));
        return;
    }
    // Without a PDF viewer (or a desktop that can start one) the user is told
    // where the manual is, rather than nothing happening.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(strPath)))
        ShowCannotOpen(tr("无法打开帮助手册：未找到可打开 PDF 文件的程序。\n请手动打开："),
            QDir::toNativeSeparators(strPath));
}

void MainWindow::OnVisitorCompany()
{
    const QString strUrl = CompanyUrl();
    // CompanyUrl has already limited the address to http or https with a host.
    if (!QDesktopServices::openUrl(QUrl(strUrl)))
        ShowCannotOpen(tr("无法打开浏览器。\n请手动访问："), strUrl);
}

void MainWindow::ShowCannotOpen(const QString& strText, const QString& strWhere)
{
    QMessageBox box(
        QMessageBox::Information, tr("提示"), strText + strWhere, QMessageBox::Ok, this);
    // The path or address can be copied from the box.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Any capture is stopped before the base class handles the close.
    StopScopeCapture();
    QMainWindow::closeEvent(event);
}
