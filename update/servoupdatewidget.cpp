/*
 * Firmware update page: the user opens a serial port of the page's own, picks a file and presses
 * send. The page then writes the model's boot-loader switch request, waits for an answer without
 * blocking, and hands the port over to the YMODEM sender. The switch address and value are read
 * once, at construction, from the IAP section of the description data. Three flags order the work:
 * m_bPortOpen for the page port, m_bSwitching while the answer is awaited, and m_bSending while
 * the transfer runs. The buttons are enabled to match these flags, and button texts set in code
 * are held as source texts so that a language change can retranslate them.
 */
#include "servoupdatewidget.h"
#include "ui_servoupdatewidget.h"

#include "bootloader.h"
#include "filedialogs.h"
#include "serialaccess.h"
#include "servoconv.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "servopaths.h"

#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTimer>

namespace {
// Also shown to the user in whole seconds: 5000 / 1000 = 5.
const int BOOT_REPLY_WAIT_MS = 5000;
// Longest pause inside the drive's echo of the switch request.
const int BOOT_ECHO_GAP_MS = 100;

// The port of the last serial connection, as the connection panel remembered it.
QString RememberedSerialPort()
{
    QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#endif
    // Only a MODBUS connection names a serial port; for any other type nothing is put first in the
    // list.
    if (settings.value(QStringLiteral("ServoInfo/DevType")).toString() != QLatin1String("MODBUS"))
        return QString();
    return settings.value(QStringLiteral("ServoInfo/DevPort")).toString().trimmed();
}

// Normalises a name for comparison: on Windows "\\.\com3" becomes "COM3"; elsewhere "ttyUSB0"
// becomes "/dev/ttyUSB0" and links resolve to their target, falling back to the cleaned path when
// canonicalFilePath is empty because the device does not exist.
QString PortLocation(const QString& strPort)
{
    QString str = strPort.trimmed();
#ifdef Q_OS_WIN
    if (str.startsWith(QLatin1String("\\\\.\\")))
        str = str.mid(4);
    return str.toUpper();
#else
    if (!str.contains(QLatin1Char('/')))
        str.prepend(QLatin1String("/dev/"));
    const QString strTarget = QFileInfo(str).canonicalFilePath();
    return strTarget.isEmpty() ? QDir::cleanPath(str) : strTarget;
#endif
}

// Whether the servo manager's serial link has this port open.
bool IsPortOfLink(const QString& strPort)
{
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    // A link that is closed or not in Modbus mode never blocks the page port.
    return pManager->GetCommMode() == COMM_MODBUS && pManager->IsServoOpen()
        && ServoUpdateWidget::IsSamePort(pManager->SerialLink()->PortName(), strPort);
}
}

ServoUpdateWidget::ServoUpdateWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ServoUpdateWidget)
    , m_pSerialPort(new QSerialPort(this))
    , m_pTransmit(new YmodemFileTransmit(this))
    , m_pBootTimer(new QTimer(this))
{
    ui->setupUi(this);
    // Deleted when closed, and modal to the whole application, so the main window takes no input
    // meanwhile.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(tr("固件更新"));
    setWindowIcon(QIcon(":/other/image/upgrade.png"));

    FillPortList();
    ui->comBaudRate->setCurrentText("115200");

    // These are defaults only; OpenPagePort sets the chosen name and baud rate before each open.
    m_pSerialPort->setPortName("COM1");
    m_pSerialPort->setBaudRate(115200);
    m_pSerialPort->setDataBits(QSerialPort::Data8);
    m_pSerialPort->setStopBits(QSerialPort::OneStop);
    m_pSerialPort->setParity(QSerialPort::NoParity);
    m_pSerialPort->setFlowControl(QSerialPort::NoFlowControl);

    // Read once: without an IAP section both texts stay empty, and sending is then refused.
    ReadBootloaderEntry();

    m_pBootTimer->setSingleShot(true);
    // A coarse timer may fire 5 % early: the drive gets its whole 5 s.
    m_pBootTimer->setTimerType(Qt::PreciseTimer);
    // Two paths end the switch: readyRead as soon as bytes come, and the timer when they do not.
    connect(m_pBootTimer, &QTimer::timeout, this, &ServoUpdateWidget::OnBootWait);
    connect(m_pSerialPort, &QSerialPort::readyRead, this, &ServoUpdateWidget::OnBootAnswer);

    connect(m_pTransmit, &YmodemFileTransmit::transmitProgress, this,
        &ServoUpdateWidget::transmitProgress);
    connect(
        m_pTransmit, &YmodemFileTransmit::transmitStatus, this, &ServoUpdateWidget::transmitStatus);
}

ServoUpdateWidget::~ServoUpdateWidget()
{
    delete ui;
}

void ServoUpdateWidget::ReadBootloaderEntry()
{
    QDomElement section;
    // Only a result of 0 is taken as a found section.
    if (ServoDataCtl::GetInstance()->GetSection("IAP", section) == 0)
        FindBootloaderEntry(section, m_strBootAddr, m_strBootValue);
}

bool ServoUpdateWidget::IsSamePort(const QString& strA, const QString& strB)
{
    // A blank strA never matches, not even another blank name.
    return !strA.trimmed().isEmpty() && PortLocation(strA) == PortLocation(strB);
}

void ServoUpdateWidget::FillPortList()
{
    // Read before clear(), which would lose it.
    const QString strTyped = ui->comPort->currentText();
    QStringList listPorts;
    const QString strRemembered = RememberedSerialPort();
    if (!strRemembered.isEmpty())
        listPorts << strRemembered;
    const QList<QSerialPortInfo> listInfo = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : listInfo) {
        // The remembered port is listed once: a system port naming the same device, e.g. "ttyUSB0"
        // against a remembered "/dev/ttyUSB0", is left out.
        if (strRemembered.isEmpty() || !IsSamePort(info.portName(), strRemembered))
            listPorts << info.portName();
    }
    ui->comPort->clear();
    ui->comPort->addItems(listPorts);
    // A name the user typed survives a refresh.
    if (!strTyped.isEmpty())
        ui->comPort->setCurrentText(strTyped);
}

void ServoUpdateWidget::on_comRefresh_clicked()
{
    FillPortList();
}

bool ServoUpdateWidget::OpenPagePort(const QString& strFailTitle, const QString& strFailText)
{
    const QString strPort = ui->comPort->currentText().trimmed();
    // Both would write to the drive at once, and the update would fail with the
    // drive left in its boot loader.
    if (IsPortOfLink(strPort)) {
        ShowWarning(tr("串口打开失败"),
            tr("串口 %1 正被主窗口的设备连接使用，请先断开连接！").arg(strPort));
        return false;
    }
    m_pSerialPort->setPortName(strPort);
    m_pSerialPort->setBaudRate(ui->comBaudRate->currentText().toInt());
    // The boot-loader switch must reach the chosen drive at the line's framing.
    if (!m_pSerialPort->open(QIODevice::ReadWrite)) {
        ShowWarning(strFailTitle, strFailText, SerialOpenErrorText(*m_pSerialPort));
        return false;
    }
    ApplySerialFraming(*m_pSerialPort, ServoManageCtl::GetInstance()->SerialLine());
    return true;
}

void ServoUpdateWidget::on_comButton_clicked()
{
    // Closing returns the page to choosing a port; browsing and sending need an open port, so they
    // are switched off.
    if (m_bPortOpen) {
        m_pSerialPort->close();
        m_bPortOpen = false;
        ui->comPort->setEnabled(true);
        ui->comRefresh->setEnabled(true);
        ui->comBaudRate->setEnabled(true);
        SetButtonText(ui->comButton, m_pComText, QT_TR_NOOP("打开串口"));
        ui->transmitBrowse->setEnabled(false);
        ui->transmitButton->setEnabled(false);
        return;
    }
    if (!OpenPagePort(tr("串口打开失败"), tr("请检查串口是否已被占用！")))
        return;
    m_bPortOpen = true;
    ui->comPort->setEnabled(false);
    ui->comRefresh->setEnabled(false);
    ui->comBaudRate->setEnabled(false);
    SetButtonText(ui->comButton, m_pComText, QT_TR_NOOP("关闭串口"));
    ui->transmitBrowse->setEnabled(true);
    // Send is enabled only once a file has been chosen.
    ui->transmitButton->setEnabled(!ui->transmitPath->text().isEmpty());
}

QString ServoUpdateWidget::GetOpenFileName()
{
    return ChooseFileToOpen(this, tr("打开文件"), ".", tr("任意文件 (*.*)"));
}

void ServoUpdateWidget::on_transmitBrowse_clicked()
{
    // A cancelled dialog gives an empty path, which clears the field and disables Send.
    ui->transmitPath->setText(GetOpenFileName());
    ui->transmitButton->setEnabled(!ui->transmitPath->text().isEmpty());
}

void ServoUpdateWidget::on_transmitButton_clicked()
{
    // While sending, this button is Cancel.
    if (m_bSending) {
        m_pTransmit->Stop();
        return;
    }
    // A click during the switch wait is ignored.
    if (m_bSwitching)
        return;
    if (m_strBootAddr.isEmpty() || m_strBootValue.isEmpty()) {
        ShowWarning(tr("失败"), tr("请求升级指令为空！"));
        return;
    }
    // A file that block 0 cannot announce is refused before the drive is
    // switched to its boot loader.
    QString strReason;
    if (!YmodemFileTransmit::CheckFileHeader(ui->transmitPath->text(), &strReason)) {
        ShowWarning(tr("失败"), tr("文件发送失败！"), strReason);
        return;
    }
    StartSwitchToBootloader();
}

void ServoUpdateWidget::on_checkBox_stateChanged(int arg1)
{
    Q_UNUSED(arg1) // read when sending
}

bool ServoUpdateWidget::StartSwitchToBootloader()
{
    // The port may already be open from the open button; otherwise it is opened here.
    if (!m_pSerialPort->isOpen() && !OpenPagePort(tr("失败"), tr("进入升级模式失败！")))
        return false;

    // The station is taken from the main connection's serial line settings.
    const QByteArray baCmd = BootloaderRequest(
        m_strBootAddr, m_strBootValue, ServoManageCtl::GetInstance()->SerialLine().nStation);

    // Only what arrives from now on answers the switch.
    m_pSerialPort->readAll();
    m_baBootAnswer.clear();
    m_nBootEchoSize = 0;
    // With the box unchecked nothing is written and m_nBootEchoSize stays 0, so any byte, such as
    // a running boot loader's C, counts as the answer; silence for 5 s ends in failure.
    if (ui->checkBox->isChecked()) {
        m_pSerialPort->write(baCmd);
        m_pSerialPort->flush();
        m_nBootEchoSize = baCmd.size();
    }
    // The page stays responsive while the drive is given its 5 s; its buttons
    // wait until the answer has come or the time is up.
    m_bSwitching = true;
    ui->comButton->setEnabled(false);
    ui->transmitBrowse->setEnabled(false);
    ui->transmitButton->setEnabled(false);
    m_pBootTimer->start(BOOT_REPLY_WAIT_MS);
    return true;
}

void ServoUpdateWidget::OnBootAnswer()
{
    // Outside the switch wait, bytes are left unread in the port.
    if (!m_bSwitching)
        return;
    // Any answer will do: the drive's echo or the C of a boot loader already running.
    m_baBootAnswer += m_pSerialPort->readAll();
    if (m_baBootAnswer.isEmpty())
        return;
    // An echo that comes in pieces is read whole: left on the line, its bytes
    // (an SOH, a C) would reach the file transfer as the boot loader's.
    if (m_baBootAnswer.size() < m_nBootEchoSize) {
        // The timer restarts at 100 ms: with an 8-byte echo and 5 bytes so far, the page waits up
        // to 100 ms for the next piece, and if none comes OnBootWait ends the switch as a success.
        m_pBootTimer->start(BOOT_ECHO_GAP_MS);
        return;
    }
    // The echo's full size has arrived, e.g. 8 of 8, or nothing was written and any byte suffices.
    EndSwitch(true);
}

void ServoUpdateWidget::OnBootWait()
{
    // The switch fails only if nothing came at all; a partial echo counts as success.
    if (m_bSwitching)
        EndSwitch(!m_baBootAnswer.isEmpty());
}

void ServoUpdateWidget::EndSwitch(bool bOk)
{
    // Stopped so that a pending time-out cannot end the switch a second time.
    m_pBootTimer->stop();
    m_bSwitching = false;
    ui->comButton->setEnabled(true);
    ui->transmitBrowse->setEnabled(true);
    // Send is enabled again even after a failure, so the user can retry.
    ui->transmitButton->setEnabled(true);
    if (!bOk) {
        ShowWarning(tr("失败"), tr("进入升级模式失败！"),
            tr("驱动器 %1 秒内没有应答").arg(BOOT_REPLY_WAIT_MS / 1000));
        return;
    }
    StartTransfer();
}

void ServoUpdateWidget::StartTransfer()
{
    // The sender reopens the port itself.
    m_pSerialPort->close();
    m_pTransmit->SetFileName(ui->transmitPath->text());
    m_pTransmit->SetPortName(ui->comPort->currentText().trimmed());
    m_pTransmit->SetPortBaudRate(ui->comBaudRate->currentText().toInt());
    // On a failed start the page port stays closed and the buttons stay as EndSwitch left them.
    if (!m_pTransmit->Start()) {
        ShowWarning(tr("失败"), tr("文件发送失败！"), m_pTransmit->ErrorString());
        return;
    }
    m_bSending = true;
    ui->comButton->setEnabled(false);
    ui->transmitBrowse->setEnabled(false);
    SetButtonText(ui->transmitButton, m_pTransmitText, QT_TR_NOOP("取消"));
    // The bar starts from zero for each transfer.
    ui->transmitProgress->setValue(0);
}

void ServoUpdateWidget::transmitProgress(int progress)
{
    ui->transmitProgress->setValue(progress);
}

void ServoUpdateWidget::transmitStatus(YmodemFileTransmit::Status status)
{
    // Finished, Aborted, TimedOut and Failed end the sending; any other status changes nothing.
    switch (status) {
    case YmodemFileTransmit::Finished:
        // State is restored before the modal box, so the page is already consistent while the
        // message shows.
        EndSending();
        ShowWarning(tr("成功"), tr("文件发送成功！"));
        break;
    case YmodemFileTransmit::Aborted:
    case YmodemFileTransmit::TimedOut:
    case YmodemFileTransmit::Failed:
        EndSending();
        ShowWarning(tr("失败"), tr("文件发送失败！"), m_pTransmit->ErrorString());
        break;
    default:
        break;
    }
}

void ServoUpdateWidget::EndSending()
{
    m_bSending = false;
    ui->comButton->setEnabled(true);
    ui->transmitBrowse->setEnabled(true);
    SetButtonText(ui->transmitButton, m_pTransmitText, QT_TR_NOOP("发送"));
}

void ServoUpdateWidget::ShowWarning(
    const QString& strTitle, const QString& strText, const QString& strDetail)
{
    // NoButton, then one accept button, so the box shows only a translated Close.
    QMessageBox box(QMessageBox::Warning, strTitle, strText, QMessageBox::NoButton, this);
    box.addButton(tr("关闭"), QMessageBox::AcceptRole);
    if (!strDetail.isEmpty())
        box.setInformativeText(strDetail);
    box.exec();
}

void ServoUpdateWidget::SetButtonText(
    QAbstractButton* pButton, const char*& pHeld, const char* pSource)
{
    // pHeld refers to the member, so changeEvent retranslates the text the button last got; only
    // the pointer is kept, so pSource must outlive the widget, as a QT_TR_NOOP literal does.
    pHeld = pSource;
    pButton->setText(tr(pSource));
}

void ServoUpdateWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's texts, then the buttons' texts of the page's state.
        ui->retranslateUi(this);
        // Null means the form's own text, which retranslateUi has already set.
        if (m_pComText)
            ui->comButton->setText(tr(m_pComText));
        if (m_pTransmitText)
            ui->transmitButton->setText(tr(m_pTransmitText));
    }
    QWidget::changeEvent(event);
}

void ServoUpdateWidget::closeEvent(QCloseEvent* event)
{
    // Emitted before the base handler accepts the close, which with WA_DeleteOnClose leads to
    // deletion.
    emit signalClose();
    QWidget::closeEvent(event);
}
