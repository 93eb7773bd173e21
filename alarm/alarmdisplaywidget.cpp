#include "alarmdisplaywidget.h"

#include "alarmrecords.h"
#include "servoconv.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "ui_alarmdisplaywidget.h"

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
    for (const STU_XML_ITEM& stuItem : ServoDataCtl::MatchAlarm(listCodes, nCode))
        ui->listWidget_AlarmLog->addItem(stuItem.strName);
}

void AlarmDisplayWidget::SendAlarmCommand(const QString& strId, void* pButton)
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    const STU_XML_ITEM stuEntry = FindAlarmAddr(listAddr, strId);
    if (stuEntry.strValue1.isEmpty())
        return;
    bool bOk = false;
    const int nValue = stuEntry.strValue2.trimmed().toInt(&bOk, 10);
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_ALARM;
    stuCmd.pWidget = pButton;
    ServoManageCtl::GetInstance()->AddServoCmd(
        stuCmd, stuEntry.strValue1, bOk ? nValue : 0, FUNC_WRITE_ONE);
}

void AlarmDisplayWidget::on_pushBtn_Remove_clicked()
{
    SendAlarmCommand(QStringLiteral("ERRORRESET"), ui->pushBtn_Remove);
}

void AlarmDisplayWidget::on_pushBtn_Clear_clicked()
{
    SendAlarmCommand(QStringLiteral("ERRORCLEAR"), ui->pushBtn_Clear);
}
