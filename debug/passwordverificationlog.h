#ifndef PASSWORDVERIFICATIONLOG_H
#define PASSWORDVERIFICATIONLOG_H

#include "servopaths.h"

#include <QDialog>
#include <QTimer>

namespace Ui {
class Passwordverificationlog;
}

// Asks for the access code before a protected debug function; tells the
// receiver (through its slotConfirm) only when the entry matches.
class Passwordverificationlog : public QDialog
{
    Q_OBJECT
public:
    // strIniPath: the settings file that may hold an administrator's code record.
    Passwordverificationlog(
        QWidget* parent, QObject* pReceiver, const QString& strIniPath = ServoSettingsFile());
    ~Passwordverificationlog() override;

signals:
    void password_confirm();
    void password_incorrect();

public slots:
    void slotCheckPassword();
    void slotCancel();
    // Shows how long the next try still waits; lets the user try again once
    // the wait is over. Runs every half second while a wait lasts.
    void UpdateWait();

private:
    Ui::Passwordverificationlog* ui;
    QTimer m_timerWait;
    QString m_strResult; // the outcome of the last try, above the wait
    QString m_strCodeRecord; // salted hash only; the code itself is never held
};

#endif // PASSWORDVERIFICATIONLOG_H
