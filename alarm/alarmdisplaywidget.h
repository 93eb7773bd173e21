#ifndef ALARMDISPLAYWIDGET_H
#define ALARMDISPLAYWIDGET_H

#include <QByteArray>
#include <QString>
#include <QWidget>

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

public slots:
    void OnReceiveData(void* pWidget, QByteArray baCmdData);

private slots:
    void on_pushBtn_Record_clicked();
    void on_pushBtn_Remove_clicked();
    void on_pushBtn_Clear_clicked();

private:
    void SendAlarmCommand(const QString& strId, void* pButton);

    Ui::AlarmDisplayWidget* ui;
};

#endif // ALARMDISPLAYWIDGET_H
