/*
 * Shows the drive's live status and polls it. The STATUS section becomes m_arrStatus, a JSON array
 * of groups, each shown by a GroupForm created on demand per group id; ticks from the forms are
 * re-emitted as sigChecked, which dataHandler turns into watch list changes. Each timer tick turns
 * the checked watch entries into targets, plans them into reads with PlanStatusPoll and queues
 * each through ServoManageCtl; reads of several entries get a poll number kept in m_hashPolls.
 * Answers arrive through sigSendStatusWin in OnReceiveData, which writes them into m_arrStatus and
 * redraws the changed rows.
 */
#include "statusdisplaywidget.h"

#include "groupform.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "statusmodel.h"
#include "ui_statusdisplaywidget.h"

#include <QDomElement>
#include <QEvent>
#include <QJsonObject>
#include <QTimer>

StatusDisplayWidget::StatusDisplayWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::StatusDisplayWidget)
{
    ui->setupUi(this);
    // Closing the window destroys it, and it never ends the application, even as the last window
    // open.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);

    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &StatusDisplayWidget::OnStatusTimer);
    m_pTimer->start(kPollMs);

    LoadStatusSection();
    // Ticks of every form reach dataHandler through this one signal.
    connect(this, &StatusDisplayWidget::sigChecked, this, &StatusDisplayWidget::dataHandler);
    // The manager sends every status answer to every listener; OnReceiveData keeps only those
    // addressed to this widget.
    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendStatusWin, this,
        &StatusDisplayWidget::OnReceiveData);
}

StatusDisplayWidget::~StatusDisplayWidget()
{
    delete ui;
}

GroupForm* StatusDisplayWidget::GroupFormFor(int nGroupId)
{
    GroupForm* pForm = m_mapGroups.value(nGroupId);
    if (pForm)
        return pForm;
    pForm = new GroupForm(ui->scrollAreaWidgetContents);
    m_mapGroups.insert(nGroupId, pForm);
    ui->verticalLayout_groups->addWidget(pForm);
    connect(pForm, &GroupForm::sigChecked, this, &StatusDisplayWidget::sigChecked);
    return pForm;
}

void StatusDisplayWidget::LoadStatusSection()
{
    QDomElement status;
    // A nonzero result means no section: the model and boxes stay as they were.
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("STATUS"), status) != 0)
        return;
    m_arrStatus = BuildStatusModel(status);
    for (const QJsonValue& value : qAsConst(m_arrStatus)) {
        const QVariantMap mapGroup = value.toObject().toVariantMap();
        // clear false: an existing form is refreshed in place.
        GroupFormFor(mapGroup.value(QStringLiteral("id")).toInt())->BuildGroup(mapGroup, false);
    }
}

void StatusDisplayWidget::RetranslateStatus()
{
    QDomElement status;
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("STATUS"), status) != 0)
        return;
    // The old array supplies the values to carry over and, by position, the old names for
    // RenameRows.
    const QJsonArray arrOld = m_arrStatus;
    m_arrStatus = CarryStatusValues(arrOld, BuildStatusModel(status));
    for (int i = 0; i < m_arrStatus.size(); ++i) {
        const QVariantMap mapGroup = m_arrStatus.at(i).toObject().toVariantMap();
        GroupForm* pForm = m_mapGroups.value(mapGroup.value(QStringLiteral("id")).toInt());
        if (!pForm)
            continue;
        if (i < arrOld.size())
            pForm->RenameRows(arrOld.at(i).toObject().toVariantMap(), mapGroup);
        pForm->BuildGroup(mapGroup, false);
    }
}

void StatusDisplayWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Designer texts first, then the names and units of the status model.
        ui->retranslateUi(this);
        RetranslateStatus();
    }
    QWidget::changeEvent(event);
}

void StatusDisplayWidget::dataHandler(bool checked, QVariantMap map)
{
    UpdateWatchList(m_listWatch, checked, map);
}

void StatusDisplayWidget::OnStatusTimer()
{
    const QList<QVariantMap> listWatch = m_listWatch;
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    // A slow drive must not build up a backlog: while reads of the last poll
    // still wait in the queue, this poll is skipped.
    for (const STU_SERVO_QUEUED& stuQueued : pManager->PendingCmds()) {
        if (stuQueued.stuCmd.nWinType == WIN_STATUS && stuQueued.stuCmd.pWidget == this)
            return;
    }
    // Block polls of earlier rounds that got no answer are over (only the one in
    // flight may still be answered): their entries are read one by one from now on.
    const STU_SERVO_CMD& stuCurrent = pManager->CurrentCmd();
    // If this window's block poll 7 is in flight, entry 7 is kept and every other is marked
    // refused and erased; otherwise -1 matches no stored number, since only numbers of 0 or more
    // are stored.
    const int nInFlight = stuCurrent.nWinType == WIN_STATUS && stuCurrent.pWidget == this
        ? stuCurrent.stuStatus.nPoll
        : -1;
    for (auto it = m_hashPolls.begin(); it != m_hashPolls.end();) {
        if (it.key() == nInFlight) {
            ++it;
            continue;
        }
        // Once marked, IsBlockRefused holds for this address and size, so the planner below splits
        // it into single reads.
        pManager->NoteBlockRefused(it->strAddr, it->nRegisters);
        it = m_hashPolls.erase(it);
    }

    QList<QPair<STU_STATUS_CTL, STU_STATUS_TARGET>> listPolled;
    for (const QVariantMap& mapEntry : listWatch) {
        if (!mapEntry.value(QStringLiteral("checked")).toBool())
            continue;
        STU_STATUS_TARGET stuTarget;
        // A watch entry with no matching target in the model is not polled.
        if (!FindWatchTarget(m_arrStatus, mapEntry, stuTarget))
            continue;
        STU_STATUS_CTL stuStatus;
        stuStatus.nGroupId = mapEntry.value(QStringLiteral("groupId")).toInt();
        stuStatus.strChildType = stuTarget.strChildType;
        stuStatus.strChildStyle = stuTarget.strChildStyle;
        stuStatus.nRow = mapEntry.value(QStringLiteral("row")).toInt();
        listPolled.append(qMakePair(stuStatus, stuTarget));
    }
    const QList<STU_STATUS_POLL> listPolls
        = PlanStatusPoll(listPolled, pManager->MaxReadBlock(), [pManager](const ReadBlock& block) {
              return pManager->IsBlockRefused(block.strAddr, block.nRegisters);
          });
    for (const STU_STATUS_POLL& stuPoll : listPolls) {
        STU_SERVO_CMD stuCmd;
        stuCmd.nWinType = WIN_STATUS;
        stuCmd.pWidget = this;
        // The command carries the first entry's control; only a poll of several entries gets a
        // fresh number.
        stuCmd.stuStatus = stuPoll.listEntries.first().first;
        if (stuPoll.listEntries.size() > 1)
            stuCmd.stuStatus.nPoll = m_nNextPoll++;
        // Only a queued poll with a number is remembered, to be matched when its answer comes.
        if (pManager->AddServoCmd(stuCmd, stuPoll.strAddr, stuPoll.nRegisters, FUNC_READ)
            && stuCmd.stuStatus.nPoll >= 0)
            m_hashPolls.insert(stuCmd.stuStatus.nPoll, stuPoll);
    }
}

void StatusDisplayWidget::ShowEntry(int nIndex, const STU_STATUS_CTL& stuStatus)
{
    // nIndex selects the group in m_arrStatus; UpdateGroup redraws only stuStatus.nRow of a table.
    const QVariantMap mapGroup = m_arrStatus.at(nIndex).toObject().toVariantMap();
    GroupFormFor(stuStatus.nGroupId)->UpdateGroup(mapGroup, false, stuStatus.nRow);
}

void StatusDisplayWidget::OnReceiveData(
    void* pWidget, STU_STATUS_CTL& stuStatus, QByteArray baCmdData)
{
    if (pWidget != this)
        return;
    // Only a read answer lights a lamp or shows a value: a damaged frame or a
    // refusal leaves what is shown as it was.
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    const ServoReply stuReply = ReadServoReply(pManager->GetCommMode(), baCmdData);
    if (stuStatus.nPoll >= 0) {
        // A number no longer held (erased as unanswered by the timer) is dropped.
        if (!m_hashPolls.contains(stuStatus.nPoll))
            return;
        const STU_STATUS_POLL stuPoll = m_hashPolls.take(stuStatus.nPoll);
        const auto listChanged = ApplyStatusPollReply(m_arrStatus, stuPoll, stuReply);
        // An exception that changed nothing means the drive refuses this block; later polls read
        // it entry by entry.
        if (listChanged.isEmpty() && stuReply.IsException())
            pManager->NoteBlockRefused(stuPoll.strAddr, stuPoll.nRegisters);
        for (const auto& changed : listChanged)
            ShowEntry(changed.first, changed.second);
        return;
    }
    // A negative index means the answer changed nothing shown.
    const int nIndex = ApplyStatusReply(m_arrStatus, stuStatus, stuReply);
    if (nIndex >= 0)
        ShowEntry(nIndex, stuStatus);
}
