/*
 * Declares the debug functions page, which keeps the ADJUST section as a JSON model and builds one
 * control per leaf node. The controls report changes through dataChanged, which the page connects
 * to its own dataHandler. Replies arrive at OnReceiveData and are sorted out by the widget pointer
 * each command carries. slotConfirm sets the flag that AskPassword reads once the password dialog
 * closes.
 */
#ifndef DEVICEDUBEGWIDGET_H
#define DEVICEDUBEGWIDGET_H

#include "servorecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <QWidget>

class QLayout;

namespace Ui {
class DeviceDubegWidget;
}

// The debug functions page: one control per function of the model's ADJUST
// section, each writing one register of the drive.
class DeviceDubegWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceDubegWidget(QWidget* parent = nullptr);
    ~DeviceDubegWidget() override;

    // Rebuilds the model and every control from the current description file.
    void LoadAdjustSection();

    // The model changes with every rebuild, every accepted check or combo box write, and every
    // read value.
    const QJsonArray& DubegModel() const { return m_arrModel; }

signals:
    // data is empty for buttons, the entry text for fields, and the "state;captions" or
    // "index;entries" text for check and combo boxes.
    void dataChanged(QString typeCtl, QString path, QVariant data);

public slots:
    void dataHandler(QString typeCtl, QString path, QVariant data);
    void OnReceiveData(void* pWidget, STU_DUBEG_CTL& stuDubeg, QByteArray baCmdData);
    void slotConfirm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RebuildControls();
    void BuildNodes(const QJsonArray& nodes, QLayout* pLayout, const QString& strPath);
    QWidget* BuildControl(const QJsonObject& item, const QString& strPath);
    void ReadEditValues();
    void ReadEditNodes(const QJsonArray& nodes, const QString& strPath);
    void ApplyReadValue(const STU_DUBEG_CTL& stuDubeg, quint32 nValue);
    bool AskPassword();
    STU_SERVO_CMD MakeCmd(
        const QString& strName, const QString& strType, const QString& strPath) const;
    void Refuse(const QString& strName, const QString& strWhy);

    Ui::DeviceDubegWidget* ui;
    QJsonArray m_arrModel;
    // Set by slotConfirm and cleared by AskPassword once used.
    bool m_bConfirmed = false;
};

#endif // DEVICEDUBEGWIDGET_H
