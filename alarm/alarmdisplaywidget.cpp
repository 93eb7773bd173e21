/*
 * Runs the alarm window by queueing reads and writes through the servo manager and telling the
 * answers apart by the button pointer each command carried. The record button reads the history
 * registers one by one, and each answer adds its own lines to the log. The clear button asks for
 * confirmation, writes the clear command, and shows the drive's answer in the message label.
 * Register addresses and command values come from the current model's address table through the
 * alarm record helpers.
 */
#include "alarmdisplaywidget.h"

#include "alarmrecords.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "ui_alarmdisplaywidget.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

AlarmDisplayWidget::AlarmDisplayWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::AlarmDisplayWidget)
{
    ui->setupUi(this);
    // This window is left out when Qt decides whether the last window has closed, so closing it
    // never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Replies reach OnReceiveData through this signal, which tells them apart by the button
    // pointer set on each command.
    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendAlarmWin, this,
        &AlarmDisplayWidget::OnReceiveData);
}

AlarmDisplayWidget::~AlarmDisplayWidget()
{
    delete ui;
}

void AlarmDisplayWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void AlarmDisplayWidget::SetCurrentAlarm(const QString& strText)
{
    ui->lineEdit_Text->setText(strText);
}

void AlarmDisplayWidget::on_pushBtn_Record_clicked()
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    QStringList listRegs;
    // Without a history range in the model, the previous log stays on screen and nothing is read.
    if (!AlarmHistoryRegisters(listAddr, listRegs))
        return;
    ui->listWidget_AlarmLog->clear();
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_ALARM;
    // The button pointer tags each reply as a history entry, and OnReceiveData adds lines only for
    // this tag.
    stuCmd.pWidget = ui->pushBtn_Record;
    // Each register gets its own one-register read: a range a0 to a3 sends four commands, and each
    // of the four replies adds its own lines in the order it arrives.
    for (const QString& strReg : qAsConst(listRegs))
        ServoManageCtl::GetInstance()->AddServoCmd(stuCmd, strReg, 1, FUNC_READ);
}

void AlarmDisplayWidget::OnReceiveData(void* pWidget, QByteArray baCmdData)
{
    if (pWidget == ui->pushBtn_Clear) {
        ReportClear(ReadServoReply(ServoManageCtl::GetInstance()->GetCommMode(), baCmdData));
        return;
    }
    // Replies to the reset button end here and show nothing.
    if (pWidget != ui->pushBtn_Record)
        return;
    // Only a read answer lists an alarm: a damaged frame, a refusal or no answer
    // leaves its line out rather than list one the drive never recorded.
    quint32 nCode = 0;
    if (!DecodeHistoryReply(
            ReadServoReply(ServoManageCtl::GetInstance()->GetCommMode(), baCmdData), nCode))
        return;
    QList<STU_XML_ITEM> listCodes;
    ServoDataCtl::GetInstance()->GetErrCodeTable(listCodes);
    ui->listWidget_AlarmLog->addItems(AlarmHistoryLines(listCodes, nCode));
}

void AlarmDisplayWidget::ShowMessage(const QString& strText, bool bFailed)
{
    QPalette palette = ui->label_Msg->palette();
    palette.setColor(QPalette::WindowText, bFailed ? QColor(255, 0, 0) : QColor(0, 0, 0));
    ui->label_Msg->setPalette(palette);
    ui->label_Msg->setText(strText);
}

QString AlarmDisplayWidget::GetMessageText() const
{
    return ui->label_Msg->text();
}

void AlarmDisplayWidget::ReportClear(const ServoReply& stuReply)
{
    bool bFailed = false;
    const QString strText = AlarmClearOutcome(stuReply, bFailed);
    ShowMessage(strText, bFailed);
}

bool AlarmDisplayWidget::CommandOf(const QString& strId, QString& strAddr, int& nValue)
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    return AlarmCommand(listAddr, strId, strAddr, nValue);
}

bool AlarmDisplayWidget::SendAlarmCommand(const QString& strAddr, int nValue, void* pButton)
{
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_ALARM;
    stuCmd.pWidget = pButton;
    return ServoManageCtl::GetInstance()->AddServoCmd(stuCmd, strAddr, nValue, FUNC_WRITE_ONE);
}

void AlarmDisplayWidget::on_pushBtn_Remove_clicked()
{
    QString strAddr;
    int nValue = 0;
    if (CommandOf(QStringLiteral("ERRORRESET"), strAddr, nValue))
        SendAlarmCommand(strAddr, nValue, ui->pushBtn_Remove);
}

void AlarmDisplayWidget::on_pushBtn_Clear_clicked()
{
    QString strAddr;
    int nValue = 0;
    if (!CommandOf(QStringLiteral("ERRORCLEAR"), strAddr, nValue))
        return;
    // The drive's record is gone for good once cleared: asked first.
    QMessageBox box(QMessageBox::Question, tr("提示"), tr("确定清除驱动器中的历史报警记录吗？"),
        QMessageBox::NoButton, this);
    QPushButton* pYes = box.addButton(tr("清除"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(tr("取消"), QMessageBox::RejectRole));
    box.exec();
    if (box.clickedButton() != pYes)
        return;
    // Emptied first, so an earlier outcome is not taken for this clear's answer while the reply is
    // pending.
    ui->label_Msg->clear();
    if (!SendAlarmCommand(strAddr, nValue, ui->pushBtn_Clear))
        ShowMessage(tr("清除报警记录失败：设备未打开"), true);
}
