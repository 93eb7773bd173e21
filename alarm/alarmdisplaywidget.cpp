#include "alarmdisplaywidget.h"

#include "alarmrecords.h"
#include "servoconv.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "ui_alarmdisplaywidget.h"

#include <QMessageBox>
#include <QPushButton>

AlarmDisplayWidget::AlarmDisplayWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::AlarmDisplayWidget)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendAlarmWin, this,
        &AlarmDisplayWidget::OnReceiveData);
}

AlarmDisplayWidget::~AlarmDisplayWidget()
{
    delete ui;
}

void AlarmDisplayWidget::SetCurrentAlarm(const QString& strText)
{
    ui->lineEdit_Text->setText(strText);
}

void AlarmDisplayWidget::on_pushBtn_Record_clicked()
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    const QString strStart = FindAlarmAddr(listAddr, QStringLiteral("RECADDRS")).strValue1;
    const QString strEnd = FindAlarmAddr(listAddr, QStringLiteral("RECADDRE")).strValue1;
    if (strStart.isEmpty() && strEnd.isEmpty())
        return;
    const quint32 nStart = HexTextToNumber(strStart);
    // Register addresses are 16-bit: a wider end never queues more than the
    // whole register space.
    const quint32 nEnd = qMin<quint32>(HexTextToNumber(strEnd), 0xFFFF);
    ui->listWidget_AlarmLog->clear();
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_ALARM;
    stuCmd.pWidget = ui->pushBtn_Record;
    for (quint64 nAddr = nStart; nAddr <= nEnd; ++nAddr)
        ServoManageCtl::GetInstance()->AddServoCmd(
            stuCmd, QString::number(nAddr, 16), 1, FUNC_READ);
}

void AlarmDisplayWidget::OnReceiveData(void* pWidget, QByteArray baCmdData)
{
    if (pWidget == ui->pushBtn_Clear) {
        ReportClear(ReadServoReply(ServoManageCtl::GetInstance()->GetCommMode(), baCmdData));
        return;
    }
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
    const QList<STU_XML_ITEM> listFound = ServoDataCtl::MatchAlarm(listCodes, nCode);
    for (const STU_XML_ITEM& stuItem : listFound)
        ui->listWidget_AlarmLog->addItem(stuItem.strName);
    // A recorded code the model does not know is still a recorded alarm; an
    // empty record (0) is none.
    if (listFound.isEmpty() && nCode != 0)
        ui->listWidget_AlarmLog->addItem(UnknownAlarmText(nCode));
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
    if (stuReply.IsAnswer() && stuReply.nFunc == FUNC_WRITE_ONE)
        ShowMessage(QStringLiteral("驱动器已清除报警记录"), false);
    else
        ShowMessage(QStringLiteral("清除报警记录失败：") + stuReply.FailureText(), true);
}

STU_XML_ITEM AlarmDisplayWidget::CommandEntry(const QString& strId)
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    return FindAlarmAddr(listAddr, strId);
}

bool AlarmDisplayWidget::SendAlarmCommand(const STU_XML_ITEM& stuEntry, void* pButton)
{
    bool bOk = false;
    const int nValue = stuEntry.strValue2.trimmed().toInt(&bOk, 10);
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_ALARM;
    stuCmd.pWidget = pButton;
    return ServoManageCtl::GetInstance()->AddServoCmd(
        stuCmd, stuEntry.strValue1, bOk ? nValue : 0, FUNC_WRITE_ONE);
}

void AlarmDisplayWidget::on_pushBtn_Remove_clicked()
{
    const STU_XML_ITEM stuEntry = CommandEntry(QStringLiteral("ERRORRESET"));
    if (!stuEntry.strValue1.isEmpty())
        SendAlarmCommand(stuEntry, ui->pushBtn_Remove);
}

void AlarmDisplayWidget::on_pushBtn_Clear_clicked()
{
    const STU_XML_ITEM stuEntry = CommandEntry(QStringLiteral("ERRORCLEAR"));
    if (stuEntry.strValue1.isEmpty())
        return;
    // The drive's record is gone for good once cleared: asked first.
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
        QStringLiteral("确定清除驱动器中的历史报警记录吗？"), QMessageBox::NoButton, this);
    QPushButton* pYes = box.addButton(QStringLiteral("清除"), QMessageBox::AcceptRole);
    box.setDefaultButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.exec();
    if (box.clickedButton() != pYes)
        return;
    ui->label_Msg->clear();
    if (!SendAlarmCommand(stuEntry, ui->pushBtn_Clear))
        ShowMessage(QStringLiteral("清除报警记录失败：设备未打开"), true);
}
