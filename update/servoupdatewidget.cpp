#include "servoupdatewidget.h"
#include "ui_servoupdatewidget.h"

#include "servoconv.h"
#include "servodatactl.h"
#include "servoframe.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPortInfo>

namespace {
const int BOOT_REPLY_WAIT_MS = 5000;
// Longest pause inside the drive's echo of the switch request.
const int BOOT_ECHO_GAP_MS = 100;
}

ServoUpdateWidget::ServoUpdateWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ServoUpdateWidget)
    , m_pSerialPort(new QSerialPort(this))
    , m_pTransmit(new YmodemFileTransmit(this))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle("固件更新");
    setWindowIcon(QIcon(":/other/image/upgrade.png"));

    const QList<QSerialPortInfo> listPorts = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : listPorts)
        ui->comPort->addItem(info.portName());
    ui->comBaudRate->setCurrentText("115200");

    m_pSerialPort->setPortName("COM1");
    m_pSerialPort->setBaudRate(115200);
    m_pSerialPort->setDataBits(QSerialPort::Data8);
    m_pSerialPort->setStopBits(QSerialPort::OneStop);
    m_pSerialPort->setParity(QSerialPort::NoParity);
    m_pSerialPort->setFlowControl(QSerialPort::NoFlowControl);

    ReadBootloaderEntry();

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
    if (ServoDataCtl::GetInstance()->GetSection("IAP", section) != 0)
        return;
    for (QDomElement elem = section.firstChildElement("ADDR"); !elem.isNull();
         elem = elem.nextSiblingElement("ADDR")) {
        if (elem.attribute("id") == "ToBootloader") {
            m_strBootAddr = StripHexMark(elem.attribute("addr"));
            m_strBootValue = StripHexMark(elem.attribute("val"));
            return;
        }
    }
}

void ServoUpdateWidget::on_comButton_clicked()
{
    if (m_bPortOpen) {
        m_pSerialPort->close();
        m_bPortOpen = false;
        ui->comPort->setEnabled(true);
        ui->comBaudRate->setEnabled(true);
        ui->comButton->setText("打开串口");
        ui->transmitBrowse->setEnabled(false);
        ui->transmitButton->setEnabled(false);
        return;
    }
    m_pSerialPort->setPortName(ui->comPort->currentText());
    m_pSerialPort->setBaudRate(ui->comBaudRate->currentText().toInt());
    if (!m_pSerialPort->open(QIODevice::ReadWrite)) {
        ShowWarning("串口打开失败", "请检查串口是否已被占用！");
        return;
    }
    m_bPortOpen = true;
    ui->comPort->setEnabled(false);
    ui->comBaudRate->setEnabled(false);
    ui->comButton->setText("关闭串口");
    ui->transmitBrowse->setEnabled(true);
    ui->transmitButton->setEnabled(!ui->transmitPath->text().isEmpty());
}

QString ServoUpdateWidget::GetOpenFileName()
{
    return QFileDialog::getOpenFileName(this, "打开文件", ".", "任意文件 (*.*)");
}

void ServoUpdateWidget::on_transmitBrowse_clicked()
{
    ui->transmitPath->setText(GetOpenFileName());
    ui->transmitButton->setEnabled(!ui->transmitPath->text().isEmpty());
}

void ServoUpdateWidget::on_transmitButton_clicked()
{
    if (m_bSending) {
        m_pTransmit->Stop();
        return;
    }
    if (m_strBootAddr.isEmpty() || m_strBootValue.isEmpty()) {
        ShowWarning("失败", "请求升级指令为空！");
        return;
    }
    // A file that block 0 cannot announce is refused before the drive is
    // switched to its boot loader.
    const QString strPath = ui->transmitPath->text();
    QString strReason;
    if (!YmodemFileTransmit::CheckFileHeader(strPath, &strReason)) {
        ShowWarning("失败", "文件发送失败！", strReason);
        return;
    }
    if (!SwitchToBootloader()) {
        ShowWarning("失败", "进入升级模式失败！");
        return;
    }
    // The sender reopens the port itself.
    m_pSerialPort->close();
    m_pTransmit->SetFileName(strPath);
    m_pTransmit->SetPortName(ui->comPort->currentText());
    m_pTransmit->SetPortBaudRate(ui->comBaudRate->currentText().toInt());
    if (!m_pTransmit->Start()) {
        ShowWarning("失败", "文件发送失败！", m_pTransmit->ErrorString());
        return;
    }
    m_bSending = true;
    ui->comButton->setEnabled(false);
    ui->transmitBrowse->setEnabled(false);
    ui->transmitButton->setText("取消");
    ui->transmitProgress->setValue(0);
}

void ServoUpdateWidget::on_checkBox_stateChanged(int arg1)
{
    Q_UNUSED(arg1) // read when sending
}

bool ServoUpdateWidget::SwitchToBootloader()
{
    if (!m_pSerialPort->isOpen() && !m_pSerialPort->open(QIODevice::ReadWrite))
        return false;

    const QByteArray baAddr = HexTextToBytes(m_strBootAddr);
    const QByteArray baValue = HexTextToBytes(m_strBootValue);
    QByteArray baCmd;
    baCmd.append(char(0x01));
    baCmd.append(char(0x06));
    baCmd.append(baAddr.size() > 0 ? baAddr.at(0) : char(0));
    baCmd.append(baAddr.size() > 1 ? baAddr.at(1) : char(0));
    baCmd.append(baValue.size() > 0 ? baValue.at(0) : char(0));
    baCmd.append(baValue.size() > 1 ? baValue.at(1) : char(0));
    AppendCrc16(baCmd);

    if (ui->checkBox->isChecked()) {
        m_pSerialPort->write(baCmd);
        m_pSerialPort->flush();
    }

    // Any answer will do: the drive's echo or the C of a boot loader already running.
    QByteArray baAnswer;
    for (;;) {
        if (!m_pSerialPort->waitForReadyRead(BOOT_REPLY_WAIT_MS))
            return false;
        baAnswer = m_pSerialPort->read(baCmd.size());
        if (!baAnswer.isEmpty())
            break;
    }
    // An echo that comes in pieces is read whole here: left on the line, its bytes
    // (an SOH, a C) would reach the file transfer as the boot loader's.
    if (ui->checkBox->isChecked()) {
        while (baAnswer.size() < baCmd.size()) {
            if (m_pSerialPort->bytesAvailable() == 0
                && !m_pSerialPort->waitForReadyRead(BOOT_ECHO_GAP_MS))
                break;
            baAnswer += m_pSerialPort->read(baCmd.size() - baAnswer.size());
        }
    }
    return true;
}

void ServoUpdateWidget::transmitProgress(int progress)
{
    ui->transmitProgress->setValue(progress);
}

void ServoUpdateWidget::transmitStatus(YmodemFileTransmit::Status status)
{
    switch (status) {
    case YmodemFileTransmit::Finished:
        EndSending();
        ShowWarning("成功", "文件发送成功！");
        break;
    case YmodemFileTransmit::Aborted:
    case YmodemFileTransmit::TimedOut:
    case YmodemFileTransmit::Failed:
        EndSending();
        ShowWarning("失败", "文件发送失败！");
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
    ui->transmitButton->setText("发送");
}

void ServoUpdateWidget::ShowWarning(
    const QString& strTitle, const QString& strText, const QString& strDetail)
{
    QMessageBox box(QMessageBox::Warning, strTitle, strText, QMessageBox::NoButton, this);
    box.addButton("关闭", QMessageBox::AcceptRole);
    if (!strDetail.isEmpty())
        box.setInformativeText(strDetail);
    box.exec();
}

void ServoUpdateWidget::closeEvent(QCloseEvent* event)
{
    emit signalClose();
    QWidget::closeEvent(event);
}
