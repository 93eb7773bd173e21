#ifndef STATUSDISPLAYWIDGET_H
#define STATUSDISPLAYWIDGET_H

#include "servorecords.h"
#include "statusmodel.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QVariantMap>
#include <QWidget>

class GroupForm;
class QTimer;

namespace Ui {
class StatusDisplayWidget;
}

// Live status of the drive: the groups of the model's STATUS section, polled
// every 540 ms for what the user has ticked. Ticked entries whose registers
// follow each other are read as one block; a block the drive refuses or leaves
// unanswered is read entry by entry from the next poll on.
class StatusDisplayWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StatusDisplayWidget(QWidget* parent = nullptr);
    ~StatusDisplayWidget() override;

    // Rebuilds the model from the current description file; existing group
    // boxes are refreshed in place, the watch list is kept.
    void LoadStatusSection();

    const QJsonArray& StatusModel() const { return m_arrStatus; }
    const QList<QVariantMap>& WatchList() const { return m_listWatch; }
    GroupForm* GroupBox(int nGroupId) const { return m_mapGroups.value(nGroupId); }

    static constexpr int kPollMs = 540;

signals:
    void sigChecked(bool checked, QVariantMap map);

public slots:
    void dataHandler(bool checked, QVariantMap map);
    void OnStatusTimer();
    void OnReceiveData(void* pWidget, STU_STATUS_CTL& stuStatus, QByteArray baCmdData);

protected:
    void changeEvent(QEvent* event) override;

private:
    GroupForm* GroupFormFor(int nGroupId);
    // Names and units in the interface's language; values, ticks and the
    // watch list stay.
    void RetranslateStatus();
    void ShowEntry(int nIndex, const STU_STATUS_CTL& stuStatus);

    Ui::StatusDisplayWidget* ui;
    QTimer* m_pTimer = nullptr;
    QJsonArray m_arrStatus;
    QList<QVariantMap> m_listWatch;
    QMap<int, GroupForm*> m_mapGroups;
    // Block polls waiting for their answer, by number.
    QHash<int, STU_STATUS_POLL> m_hashPolls;
    int m_nNextPoll = 0;
};

#endif // STATUSDISPLAYWIDGET_H
