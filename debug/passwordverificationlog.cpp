#include "passwordverificationlog.h"

#include "accesscode.h"
#include "ui_passwordverificationlog.h"

Passwordverificationlog::Passwordverificationlog(
    QWidget* parent, QObject* pReceiver, const QString& strIniPath)
    : QDialog(parent)
    , ui(new Ui::Passwordverificationlog)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_strCodeRecord = AccessCode::LoadRecord(strIniPath);
    if (!AccessCode::IsWellFormed(m_strCodeRecord))
        qWarning(
            "access code record in %s is malformed; no entry will match", qPrintable(strIniPath));

    connect(ui->btn_cancel, &QPushButton::clicked, this, &Passwordverificationlog::slotCancel);
    connect(
        ui->btn_confirm, &QPushButton::clicked, this, &Passwordverificationlog::slotCheckPassword);
    if (pReceiver)
        connect(this, SIGNAL(password_confirm()), pReceiver, SLOT(slotConfirm()));
}

Passwordverificationlog::~Passwordverificationlog()
{
    delete ui;
}

void Passwordverificationlog::slotCheckPassword()
{
    // Whole text, case and blanks as typed.
    if (AccessCode::Verify(m_strCodeRecord, ui->lineEdit_password->text())) {
        emit password_confirm();
        close();
        return;
    }
    ui->label_2->setText(QStringLiteral("密码错误,请重新输入。"));
}

void Passwordverificationlog::slotCancel()
{
    close();
}
