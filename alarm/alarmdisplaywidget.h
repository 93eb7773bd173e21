#ifndef ALARMDISPLAYWIDGET_H
#define ALARMDISPLAYWIDGET_H

#include "servodatactl.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

struct ServoReply;

namespace Ui {
class AlarmDisplayWidget;
}

// The drive's current alarm, its alarm history, and the reset and clear commands;
// every register comes from the model's ALARM section.
class AlarmDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AlarmDisplayWidget(QWidget* parent = nullptr);
    ~AlarmDisplayWidget() override;

    void SetCurrentAlarm(const QString& strText);
    // The outcome of the latest clear command (red for a failure).
    QString GetMessageText() const;

public slots:
    void OnReceiveData(void* pWidget, QByteArray baCmdData);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_pushBtn_Record_clicked();
    void on_pushBtn_Remove_clicked();
    void on_pushBtn_Clear_clicked();

private:
    // The command entry strId of the current model; false when it has none.
    static bool CommandOf(const QString& strId, QString& strAddr, int& nValue);
    // Queues the command write; false when the link is not open.
    bool SendAlarmCommand(const QString& strAddr, int nValue, void* pButton);
    void ReportClear(const ServoReply& stuReply);
    void ShowMessage(const QString& strText, bool bFailed);

    Ui::AlarmDisplayWidget* ui;
};

#endif // ALARMDISPLAYWIDGET_H
