/*
 * Window where the user picks a drive model, link type, port and speed (plus station and framing
 * for MODBUS), then connects or disconnects through the ServoManageCtl singleton. Choices cascade:
 * the model fills the type list, and the type fills the port and speed lists and shows or hides
 * the serial controls; m_nLastModel and m_nLastType keep a handler from redoing work for an index
 * it already handled. Connecting opens the link, reads the model's alarm register to check that a
 * drive answers, then saves the choices to the settings file and tells the main window through
 * signals.
 */
#include "devicewidget.h"

#include "bussearchdialog.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servopaths.h"
#include "servoprobe.h"
#include "ui_devicewidget.h"

#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QSerialPortInfo>
#include <QSettings>

namespace {

// Link type texts as the mode list offers them; FillPorts and ShowSerialControls compare them for
// equality, while FillBaud only looks for them inside the text.
const QString kModbus = QStringLiteral("MODBUS");
const QString kCanbus = QStringLiteral("CANBUS");

void Inform(QWidget* pParent, const QString& strText)
{
    QMessageBox::information(pParent, DeviceWidget::tr("提示"), strText);
}

} // namespace

DeviceWidget::DeviceWidget(const STU_SERVO_COMM& stuServoInfo, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DeviceWidget)
    , m_stuServoInfo(stuServoInfo)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);

    // The remembered connection is known from the start, so the speed list selects the
    // remembered speed as soon as it is filled and the remembered serial port is offered
    // even when the system does not list it (a pseudo-terminal, an unplugged adapter).
    ServoDataCtl* pStore = ServoDataCtl::GetInstance();
    QStringList listModels;
    pStore->GetModelList(listModels);
    ui->comBox_Model->addItems(listModels);
    ShowLoadErrors(pStore->GetLoadErrors());
    QStringList listModes;
    pStore->GetCommModes(0, listModes);
    ui->comBox_Type->addItems(listModes);
    FillBaud();
    FillPorts();
    // Filled here, named in RetranslateTexts: the index is the setting.
    for (int i = 0; i < 3; ++i)
        ui->comBox_Parity->addItem(QString());
    for (int i = 0; i < 2; ++i)
        ui->comBox_StopBits->addItem(QString());
    {
        const QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
        // Station, parity and stop bits come from the settings file, not from m_stuServoInfo.
        ShowSerialLine(ReadSerialLine(settings));
    }

    // Each selection runs the index-change handlers, which refill the lists below it.
    SelectText(ui->comBox_Model, m_stuServoInfo.strDevModel);
    SelectText(ui->comBox_Type, m_stuServoInfo.strDevType);
    SelectText(ui->comBox_Port, m_stuServoInfo.strDevPort);

    // Runs after the selections so the manager takes the type now shown, unless a link is already
    // open.
    SetCommMode();
    ShowSerialControls();
    RetranslateTexts();
    // A link that is already open shows as online at once.
    if (ServoManageCtl::GetInstance()->IsServoOpen())
        ShowOnline(true);
}

DeviceWidget::~DeviceWidget()
{
    delete ui;
}

const QStringList& DeviceWidget::SerialSpeeds()
{
    static const QStringList s_list { "1200", "2400", "4800", "9600", "14400", "19200", "38400",
        "56000", "57600", "115200" };
    return s_list;
}

const QStringList& DeviceWidget::CanSpeeds()
{
    static const QStringList s_list { "10K bps", "20K bps", "33.3K bps", "40K bps", "50K bps",
        "66.6K bps", "83.3K bps", "80K bps", "100K bps", "125K bps", "200K bps", "250K bps",
        "400K bps", "500K bps", "666K bps", "800K bps", "1000K bps" };
    return s_list;
}

// Serial texts are whole numbers; CAN texts give kbit/s before 'K', and any fraction is dropped:
// "33.3K bps" becomes "33.3", then 33, and "1000K bps" gives 1000. CAN speeds are therefore whole
// kbit/s, the unit FillBaud compares against nDevBaud.
int DeviceWidget::SpeedFromText(const QString& strText, bool bCan)
{
    QString strNumber = strText;
    if (bCan) {
        strNumber = strNumber.left(strNumber.indexOf(QLatin1Char('K')));
        const int nDot = strNumber.indexOf(QLatin1Char('.'));
        if (nDot >= 0)
            strNumber = strNumber.left(nDot);
    }
    return strNumber.toInt();
}

void DeviceWidget::SelectText(QComboBox* pBox, const QString& strText)
{
    // Nothing is selected when there is no text to look for or nothing to choose from; an unknown
    // text falls back to the first entry rather than to no selection.
    if (strText.isEmpty() || pBox->count() == 0)
        return;
    const int nIndex = pBox->findText(strText, Qt::MatchFixedString); // ignores case
    pBox->setCurrentIndex(nIndex >= 0 ? nIndex : 0);
}

void DeviceWidget::ShowLoadErrors(const QList<STU_MODEL_FILE_ERROR>& listErrors)
{
    // The list is kept for RetranslateTexts, which writes the label's text; the label exists only
    // when some file failed, and RetranslateTexts checks it for null.
    m_listLoadErrors = listErrors;
    if (listErrors.isEmpty())
        return;
    // Shown under the button: the models of these files are missing from the list.
    m_pLabelLoadError = new QLabel(this);
    m_pLabelLoadError->setObjectName(QStringLiteral("label_LoadError"));
    m_pLabelLoadError->setWordWrap(true);
    m_pLabelLoadError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = m_pLabelLoadError->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_pLabelLoadError->setPalette(palette);
    ui->verticalLayout->addWidget(m_pLabelLoadError);
}

void DeviceWidget::RetranslateTexts()
{
    ui->comBox_Parity->setItemText(PARITY_NONE, tr("无校验"));
    ui->comBox_Parity->setItemText(PARITY_EVEN, tr("偶校验"));
    ui->comBox_Parity->setItemText(PARITY_ODD, tr("奇校验"));
    ui->comBox_StopBits->setItemText(0, tr("1 停止位"));
    ui->comBox_StopBits->setItemText(1, tr("2 停止位"));
    ui->pushBtn_DeviceSwitch->setText(m_bOnline ? tr("断开") : tr("连接"));
    if (!m_pLabelLoadError) {
        setFixedSize(kWidth, kHeight);
        return;
    }
    // At most five files are named: with 7 failures the label holds the heading, 5 file lines and
    // a last line giving the total of 7.
    constexpr int kMaxShown = 5;
    QStringList listLines { tr("以下描述文件未能加载：") };
    for (int i = 0; i < m_listLoadErrors.size() && i < kMaxShown; ++i)
        listLines.append(m_listLoadErrors.at(i).Text());
    if (m_listLoadErrors.size() > kMaxShown)
        listLines.append(tr("等 %1 个文件").arg(m_listLoadErrors.size()));
    m_pLabelLoadError->setText(listLines.join(QLatin1Char('\n')));
    // The window grows by the text's height, which differs between languages.
    const QMargins margins = ui->verticalLayout->contentsMargins();
    const int nTextWidth = kWidth - margins.left() - margins.right();
    // Height is the base height plus the wrapped text's height at the layout's inner width plus
    // one layout spacing for the added row.
    setFixedSize(kWidth,
        kHeight + m_pLabelLoadError->heightForWidth(nTextWidth) + ui->verticalLayout->spacing());
}

void DeviceWidget::ShowOnline(bool bOnline)
{
    m_bOnline = bOnline;
    // The status text is not translated; changeEvent keeps it across a language change.
    ui->label_Line->setText(bOnline ? QStringLiteral("OnLine") : QStringLiteral("OffLine"));
    ui->pushBtn_DeviceSwitch->setText(bOnline ? tr("断开") : tr("连接"));
}

void DeviceWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's own texts, then those set here (the form knows only "连接"
        // and "OffLine").
        const QString strLine = ui->label_Line->text();
        // Without the saved text, a connected window would fall back to the form's offline text
        // here.
        ui->retranslateUi(this);
        ui->label_Line->setText(strLine);
        RetranslateTexts();
    }
    QWidget::changeEvent(event);
}

void DeviceWidget::ShowSerialLine(const STU_SERIAL_LINE& stuLine)
{
    ui->spinBox_Station->setValue(stuLine.nStation);
    // The parity number is used directly as the list index (none, even, odd at the PARITY_
    // positions); stop bits 2 select the second entry and any other value the first.
    ui->comBox_Parity->setCurrentIndex(stuLine.nParity);
    ui->comBox_StopBits->setCurrentIndex(stuLine.nStopBits == 2 ? 1 : 0);
}

STU_SERIAL_LINE DeviceWidget::ChosenSerialLine() const
{
    STU_SERIAL_LINE stu;
    stu.nStation = ui->spinBox_Station->value();
    // An empty parity list reports -1, which is stored as 0.
    stu.nParity = qMax(0, ui->comBox_Parity->currentIndex());
    stu.nStopBits = ui->comBox_StopBits->currentIndex() == 1 ? 2 : 1;
    return stu;
}

void DeviceWidget::ShowSerialControls()
{
    // Only an exact MODBUS type shows station, framing and the bus search.
    const bool bSerial = ui->comBox_Type->currentText() == kModbus;
    for (QWidget* pWidget :
        std::initializer_list<QWidget*> { ui->label_Station, ui->spinBox_Station, ui->label_Framing,
            ui->comBox_Parity, ui->comBox_StopBits, ui->pushBtn_Search })
        pWidget->setVisible(bSerial);
}

void DeviceWidget::SetCommMode()
{
    // While a link is open its type stays in force, so that the button (and the main
    // window) still close that link after the lists were changed.
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (!pManager->IsServoOpen())
        pManager->SetCommMode(ui->comBox_Type->currentText());
}

void DeviceWidget::FillBaud()
{
    ui->comBox_Baud->clear();
    const QString strType = ui->comBox_Type->currentText();
    // A type holding MODBUS takes the serial list even if it also names CANBUS; a type holding
    // neither leaves the list empty.
    const bool bModbus = strType.contains(kModbus);
    const bool bCan = !bModbus && strType.contains(kCanbus);
    if (!bModbus && !bCan)
        return;
    const QStringList& listSpeeds = bModbus ? SerialSpeeds() : CanSpeeds();
    ui->comBox_Baud->addItems(listSpeeds);
    int nIndex = -1;
    // A remembered speed of 0 or less skips the search; nDevBaud holds bit/s for serial and kbit/s
    // for CAN, as SpeedFromText reads them.
    for (int i = 0; i < listSpeeds.size() && m_stuServoInfo.nDevBaud > 0; ++i) {
        if (SpeedFromText(listSpeeds.at(i), bCan) == m_stuServoInfo.nDevBaud) {
            nIndex = i;
            break;
        }
    }
    // No match: CAN falls back to the last entry (1000K), while serial keeps index -1 and the
    // connect button then asks for a speed.
    if (nIndex < 0 && bCan)
        nIndex = listSpeeds.size() - 1;
    ui->comBox_Baud->setCurrentIndex(nIndex);
}

void DeviceWidget::FillPorts()
{
    ui->comBox_Port->clear();
    const QString strType = ui->comBox_Type->currentText();
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (strType == kCanbus) {
        // The adapters are counted by the CAN link, which must be the chosen one.
        if (pManager->GetCommMode() != COMM_CANBUS && !pManager->IsServoOpen())
            pManager->SetCommMode(kCanbus);
        // Ports are named Can0 to Can(n-1); a port's position in the list is the adapter number
        // that the connect passes on.
        const int nCount = pManager->FindCanDevice();
        for (int i = 0; i < nCount; ++i)
            ui->comBox_Port->addItem(QStringLiteral("Can%1").arg(i));
    } else if (strType == kModbus) {
        QStringList listPorts;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            listPorts.append(info.portName());
        const QString& strRemembered = m_stuServoInfo.strDevPort;
        // The remembered port is added only when it was remembered for a MODBUS link (compared
        // without case), so a CAN port name never enters the serial list.
        if (m_stuServoInfo.strDevType.compare(kModbus, Qt::CaseInsensitive) == 0
            && !strRemembered.isEmpty() && !listPorts.contains(strRemembered, Qt::CaseInsensitive))
            listPorts.append(strRemembered);
        ui->comBox_Port->addItems(listPorts);
    }
}

void DeviceWidget::on_comBox_Model_currentIndexChanged(int index)
{
    // The guard keeps a repeated signal for the same model from clearing the chosen type.
    if (index == m_nLastModel)
        return;
    // Clearing and refilling the type list changes its index, which runs the type handler and
    // refills ports and speeds.
    ui->comBox_Type->clear();
    QStringList listModes;
    ServoDataCtl::GetInstance()->GetCommModes(index, listModes);
    ui->comBox_Type->addItems(listModes);
    m_nLastModel = index;
    FillPorts();
    ShowSerialControls();
}

void DeviceWidget::on_comBox_Type_currentIndexChanged(int index)
{
    if (index == m_nLastType)
        return;
    m_nLastType = index;
    // The mode is set before FillPorts, whose CAN branch counts adapters through the link of the
    // current mode.
    SetCommMode();
    FillPorts();
    FillBaud();
    ShowSerialControls();
}

void DeviceWidget::slot_ConnectState(bool CState)
{
    // The main window's tool bar: true when it offers to connect again.
    m_bOnline = !CState;
    ui->pushBtn_DeviceSwitch->setText(CState ? tr("连接") : tr("断开"));
}

QString DeviceWidget::ProbeAddress()
{
    // The table belongs to the model last given to SelectModel, so callers select the model first;
    // an empty result means the model has no ERRORALARM entry and no probe is possible.
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    for (const STU_XML_ITEM& item : qAsConst(listAddr)) {
        if (item.strId == QLatin1String("ERRORALARM"))
            return item.strValue1;
    }
    return QString();
}

void DeviceWidget::WriteConfig(const STU_SERVO_COMM& stuInfo)
{
    QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 needs the UTF-8 codec set for model and port names; Qt 6 writes INI files as UTF-8
    // anyway.
    settings.setIniCodec("UTF-8");
#endif
    settings.setValue(QStringLiteral("ServoInfo/DevModel"), stuInfo.strDevModel);
    settings.setValue(QStringLiteral("ServoInfo/DevType"), stuInfo.strDevType);
    settings.setValue(QStringLiteral("ServoInfo/DevPort"), stuInfo.strDevPort);
    settings.setValue(QStringLiteral("ServoInfo/DevBaud"), stuInfo.nDevBaud);
    // Station and framing are saved only for MODBUS, so a CAN connect leaves the saved serial
    // values as they were.
    if (stuInfo.strDevType == kModbus)
        WriteSerialLine(settings, ChosenSerialLine());
    settings.sync();
}

void DeviceWidget::on_pushBtn_Search_clicked()
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (pManager->IsServoOpen()) {
        Inform(this, tr("请先断开连接，再搜索驱动器！"));
        return;
    }
    if (ui->comBox_Port->currentIndex() < 0) {
        Inform(this, tr("请选择端口号！"));
        return;
    }
    // The register the connect asks of the chosen model tells a drive is there.
    ServoDataCtl::GetInstance()->SelectModel(ui->comBox_Model->currentIndex());
    const QString strAddr = ProbeAddress();
    if (strAddr.isEmpty()) {
        Inform(this, tr("所选型号没有可读取的报警寄存器，无法搜索！"));
        return;
    }
    // The dialog gets every serial speed as a number in bit/s.
    QList<int> listSpeeds;
    for (const QString& strSpeed : SerialSpeeds())
        listSpeeds.append(SpeedFromText(strSpeed, false));
    BusSearchDialog dialog(
        ui->comBox_Port->currentText(), strAddr, listSpeeds, ChosenSerialLine(), this);
    connect(&dialog, &BusSearchDialog::sigDriveChosen, this, &DeviceWidget::FillFound);
    // Emitted before exec so a receiver can reach the dialog while it runs; the dialog lives on
    // the stack and is gone once exec returns.
    emit sigSearchOpened(&dialog);
    dialog.exec();
}

void DeviceWidget::FillFound(const STU_BUS_DRIVE& stuDrive)
{
    ShowSerialLine(stuDrive.stuLine);
    // A found speed not in the serial list leaves the speed selection unchanged; the port is never
    // changed here.
    const int nIndex = SerialSpeeds().indexOf(QString::number(stuDrive.nBaud));
    if (nIndex >= 0)
        ui->comBox_Baud->setCurrentIndex(nIndex);
}

void DeviceWidget::on_pushBtn_DeviceSwitch_clicked()
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    // A second press disconnects: the link closes whatever the lists now show.
    if (pManager->IsServoOpen()) {
        pManager->CloseServo();
        ShowOnline(false);
        emit sigServoState(false);
        return;
    }

    if (ui->comBox_Model->currentIndex() < 0) {
        Inform(this, tr("请选择设备型号！"));
        return;
    }
    if (ui->comBox_Type->currentIndex() < 0) {
        Inform(this, tr("请选择通信方式！"));
        return;
    }
    if (ui->comBox_Port->currentIndex() < 0) {
        Inform(this, tr("请选择端口号！"));
        return;
    }
    if (ui->comBox_Baud->currentIndex() < 0) {
        Inform(this, tr("请选择波特率！"));
        return;
    }

    const QString strPort = ui->comBox_Port->currentText();
    const QString strType = ui->comBox_Type->currentText();
    // The link is closed here, so the mode follows the list; the speed is read as kbit/s when that
    // mode is CAN.
    pManager->SetCommMode(strType);
    const int nSpeed
        = SpeedFromText(ui->comBox_Baud->currentText(), pManager->GetCommMode() == COMM_CANBUS);
    const bool bSerial = pManager->GetCommMode() == COMM_MODBUS;
    // Only MODBUS passes the station and framing; the port's index is the CAN adapter number from
    // FillPorts.
    const bool bOpened = bSerial
        ? pManager->OpenServo(strPort, nSpeed, ui->comBox_Port->currentIndex(), ChosenSerialLine())
        : pManager->OpenServo(strPort, nSpeed, ui->comBox_Port->currentIndex());
    if (!bOpened) {
        // The fixed text first, then why (the port's or the adapter's own words).
        QString strText = tr("串口设备:%1 打开失败！").arg(strPort);
        if (!pManager->LastError().isEmpty())
            strText += QLatin1Char('\n') + pManager->LastError();
        Inform(this, strText);
        return;
    }
    // An open port is not yet a drive: ask the model's alarm register (the one
    // the main window polls) and go online only when the drive answers.
    ServoDataCtl::GetInstance()->SelectModel(ui->comBox_Model->currentIndex());
    const QString strProbe = ProbeAddress();
    // A model without the alarm register skips the check and goes online as soon as the port
    // opens.
    if (!strProbe.isEmpty() && !ProbeServo(strProbe)) {
        pManager->CloseServo();
        Inform(this,
            tr("端口已打开，但驱动器无应答。\n端口：%1，速率：%2%3\n"
               "请检查驱动器是否上电、接线是否正确、通信方式与速率是否与驱动器设置一致。")
                .arg(strPort, ui->comBox_Baud->currentText(),
                    bSerial ? tr("，%1").arg(SerialLineText(ChosenSerialLine(), nSpeed))
                            : QString()));
        return;
    }

    ShowOnline(true);
    STU_SERVO_COMM stuInfo;
    stuInfo.strDevModel = ui->comBox_Model->currentText();
    stuInfo.strDevType = strType;
    stuInfo.strDevPort = strPort;
    stuInfo.nDevBaud = nSpeed;
    stuInfo.bReserved = false;
    // Kept as the remembered connection, so later refills of the speed and port lists select what
    // just worked.
    m_stuServoInfo = stuInfo;
    WriteConfig(stuInfo);
    // The store holds the new model (selected above) before the main window tells
    // the pages to reload.
    emit sigServoManageInfo(stuInfo);
    emit sigServoState(true);
}
