/*
 * Runs the access-code dialog for protected debug functions: the constructor loads the salted code
 * record from the settings file and, given a receiver, links password_confirm to that receiver's
 * slotConfirm. slotCheckPassword passes the typed text to AccessCode::Verify only while the shared
 * AccessCode::Throttle reports no remaining wait, then records the outcome there. On a match it
 * emits password_confirm and closes. On a miss it keeps an error text that UpdateWait shows
 * together with a countdown. UpdateWait polls the throttle every half second and keeps the confirm
 * button disabled until the wait reaches zero.
 */
#include "passwordverificationlog.h"

#include "accesscode.h"
#include "servolog.h"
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
        qCWarning(lcServoDebug, "access code record in %s is malformed; no entry will match",
            qPrintable(strIniPath));

    connect(ui->btn_cancel, &QPushButton::clicked, this, &Passwordverificationlog::slotCancel);
    connect(
        ui->btn_confirm, &QPushButton::clicked, this, &Passwordverificationlog::slotCheckPassword);
    // The old-style string connect is checked only at run time, so the receiver must have a slot
    // named slotConfirm for the signal to reach it.
    if (pReceiver)
        connect(this, SIGNAL(password_confirm()), pReceiver, SLOT(slotConfirm()));

    // Reopening the dialog does not cut a wait short.
    m_timerWait.setInterval(500);
    connect(&m_timerWait, &QTimer::timeout, this, &Passwordverificationlog::UpdateWait);
    // Called once at construction so that a dialog opened during a running wait starts with
    // confirm disabled and the countdown shown.
    UpdateWait();
}

Passwordverificationlog::~Passwordverificationlog()
{
    delete ui;
}

void Passwordverificationlog::slotCheckPassword()
{
    AccessCode::Throttle& throttle = AccessCode::Throttle::Instance();
    if (throttle.RemainingMs() > 0) {
        UpdateWait(); // not even checked while the wait lasts
        return;
    }
    // Whole text, case and blanks as typed.
    if (AccessCode::Verify(m_strCodeRecord, ui->lineEdit_password->text())) {
        throttle.RecordSuccess();
        emit password_confirm();
        close();
        return;
    }
    // The failure is recorded before UpdateWait runs, so the wait it starts is shown at once.
    throttle.RecordFailure();
    m_strResult = tr("密码错误,请重新输入。");
    UpdateWait();
}

void Passwordverificationlog::UpdateWait()
{
    const qint64 nRemainingMs = AccessCode::Throttle::Instance().RemainingMs();
    // When the wait is over, the timer stops and only the last result text stays. This text is
    // empty if no try has failed in this dialog.
    if (nRemainingMs <= 0) {
        m_timerWait.stop();
        ui->btn_confirm->setEnabled(true);
        ui->label_2->setText(m_strResult);
        return;
    }
    // Rounds up so that a wait of a fraction of a second never reads as 0, e.g. 1200 ms shows 2
    // and 1000 ms shows 1.
    const qint64 nSeconds = (nRemainingMs + 999) / 1000;
    const QString strWait = tr("请等待 %1 秒后再试。").arg(nSeconds);
    ui->label_2->setText(
        m_strResult.isEmpty() ? strWait : m_strResult + QLatin1Char('\n') + strWait);
    ui->btn_confirm->setEnabled(false);
    if (!m_timerWait.isActive())
        m_timerWait.start();
}

void Passwordverificationlog::slotCancel()
{
    close();
}
