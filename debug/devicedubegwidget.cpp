/*
 * Builds the debug page from the ADJUST section of the description file and turns changes of its
 * controls into register writes. The section becomes a JSON model (m_arrModel) whose nodes are
 * addressed by '|'-joined id paths. RebuildControls recreates every widget from that model, and
 * each control emits dataChanged with its type, path and new data. dataHandler looks the node up
 * again, checks the address and value, and queues a write, plus a read-back for entry fields, with
 * ServoManageCtl. Replies come back through OnReceiveData, which puts read values into the model
 * or shows success or failure in label_msg.
 */
#include "devicedubegwidget.h"

#include "dubegmodel.h"
#include "passwordverificationlog.h"
#include "servodatactl.h"
#include "servolog.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "ui_devicedubegwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomElement>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// These are the type strings BuildAdjustModel writes; every type comparison against the model
// depends on these exact spellings.
const QString kEdit = QStringLiteral("edit");
const QString kButton = QStringLiteral("button");
const QString kCheckbox = QStringLiteral("checkbox");
const QString kCombobox = QStringLiteral("combobox");
const QString kGroup = QStringLiteral("group");

constexpr int kControlWidth = 120;
// Each nesting level adds at least two characters ('|' and an id), so this length bounds the
// recursion depth of BuildNodes and ReadEditNodes.
constexpr int kMaxPathLength = 1000;

QFont PageFont()
{
    return QFont(QStringLiteral("微软雅黑"), 10);
}

QString Text(const QJsonObject& node, const char* key)
{
    return node.value(QLatin1String(key)).toString();
}

} // namespace

DeviceDubegWidget::DeviceDubegWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DeviceDubegWidget)
{
    ui->setupUi(this);
    // Closing this page never counts as closing the last window, so it does not quit the
    // application.
    setAttribute(Qt::WA_QuitOnClose, false);
    LoadAdjustSection();
    // Every kind of control reaches one handler through dataChanged, with the same type, path and
    // data arguments.
    connect(this, &DeviceDubegWidget::dataChanged, this, &DeviceDubegWidget::dataHandler);
    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendDebugWin, this,
        &DeviceDubegWidget::OnReceiveData);
}

DeviceDubegWidget::~DeviceDubegWidget()
{
    delete ui;
}

void DeviceDubegWidget::LoadAdjustSection()
{
    QDomElement adjust;
    // A non-zero result leaves the model and the controls as they were.
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("ADJUST"), adjust) != 0)
        return;
    m_arrModel = BuildAdjustModel(adjust);
    RebuildControls();
}

void DeviceDubegWidget::RebuildControls()
{
    QWidget* pContent = ui->scrollAreaWidgetContents;
    // Deleting the layout detaches it; the widgets it managed stay children of pContent and are
    // handled below.
    delete pContent->layout();
    // The old controls go quietly: a focused field losing focus on the way out
    // must not write again.
    const QList<QObject*> listOld = pContent->findChildren<QObject*>();
    for (QObject* pObj : listOld) {
        pObj->blockSignals(true);
        // deleteLater is used instead of delete because this runs from dataHandler, inside a
        // signal of one of these very controls.
        pObj->deleteLater();
    }
    // Hidden at once, so the old rows do not show beside the new ones until the deferred deletion
    // runs.
    for (QWidget* pOld : pContent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        pOld->hide();

    auto* pLayout = new QVBoxLayout(pContent);
    // The root path is "|", so a top-level group with id 2 gets "||2" and its item 5 gets "||2|5";
    // PathParts skips the empty part.
    BuildNodes(m_arrModel, pLayout, QStringLiteral("|"));
    // The expanding spacer keeps the rows at the top of the scroll area.
    pLayout->addItem(new QSpacerItem(1, 1000, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void DeviceDubegWidget::BuildNodes(
    const QJsonArray& nodes, QLayout* pLayout, const QString& strPath)
{
    if (strPath.size() > kMaxPathLength)
        return;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        // A missing or non-numeric id reads as 0.
        const QString strNodePath = JoinNodePath(strPath, node.value(QLatin1String("id")).toInt());
        const QString strType = Text(node, "type");
        if (strType == kGroup) {
            auto* pBox = new QGroupBox(Text(node, "name"));
            pBox->setFlat(true);
            pBox->setFont(PageFont());
            auto* pBoxLayout = new QVBoxLayout(pBox);
            pBoxLayout->setContentsMargins(15, 0, 0, 0);
            // Children take their group's path as prefix, so the paths follow the nesting of the
            // model.
            BuildNodes(node.value(QLatin1String("data")).toArray(), pBoxLayout, strNodePath);
            pLayout->addWidget(pBox);
            continue;
        }
        QWidget* pControl = BuildControl(node, strNodePath);
        if (!pControl)
            continue; // a function of no known kind: nothing to show, the rest still is
        auto* pRow = new QWidget;
        auto* pRowLayout = new QHBoxLayout(pRow);
        auto* pLabel = new QLabel(Text(node, "name"));
        pLabel->setFont(PageFont());
        pLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        auto* pLine = new QFrame;
        pLine->setFrameShape(QFrame::HLine);
        pLine->setFrameShadow(QFrame::Plain);
        pLine->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
        pControl->setFixedWidth(kControlWidth);
        pControl->setObjectName(strNodePath);
        pRowLayout->addWidget(pLabel);
        pRowLayout->addWidget(pLine);
        pRowLayout->addWidget(pControl);
        pLayout->addWidget(pRow);
    }
}

QWidget* DeviceDubegWidget::BuildControl(const QJsonObject& item, const QString& strPath)
{
    const QString strType = Text(item, "type");
    const QString strData = Text(item, "data");

    if (strType == kButton) {
        auto* pButton = new QPushButton(strData);
        pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        pButton->setFixedHeight(30);
        connect(pButton, &QPushButton::clicked, this,
            [this, strType, strPath]() { emit dataChanged(strType, strPath, QVariant()); });
        return pButton;
    }
    if (strType == kEdit) {
        auto* pEdit = new QLineEdit;
        pEdit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]*$")), pEdit));
        // The field shows the raw register value multiplied by coef; with a missing or zero coef
        // it starts empty.
        pEdit->setText(EditDisplayText(strData, Text(item, "coef")));
        // editingFinished also fires when the field loses focus, which is why RebuildControls
        // blocks the signals of the old controls.
        connect(pEdit, &QLineEdit::editingFinished, this, [this, strType, strPath, pEdit]() {
            emit dataChanged(strType, strPath, pEdit->text());
        });
        return pEdit;
    }
    if (strType == kCheckbox) {
        int nState = 0;
        QStringList listCaptions;
        SplitCheckData(strData, nState, listCaptions);
        auto* pCheck = new QCheckBox(CheckCaption(strData));
        pCheck->setChecked(nState != 0);
        connect(pCheck, &QCheckBox::toggled, this,
            [this, strType, strPath, pCheck, listCaptions](bool bChecked) {
                // Only the state changes, and the captions stay the ones the box was built with:
                // "0;a,b" becomes "1;a,b".
                const QString strNewData = CheckDataText(bChecked, listCaptions);
                pCheck->setText(CheckCaption(strNewData));
                emit dataChanged(strType, strPath, strNewData);
            });
        return pCheck;
    }
    if (strType == kCombobox) {
        int nIndex = 0;
        QStringList listEntries;
        SplitComboData(strData, nIndex, listEntries);
        auto* pCombo = new QComboBox;
        pCombo->setFont(PageFont());
        pCombo->addItems(listEntries);
        pCombo->setCurrentIndex(nIndex);
        // eventFilter swallows the wheel events of this box.
        pCombo->installEventFilter(this);
        connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, strType, strPath, listEntries](int nCurrent) {
                // The new data is the new index with the same entries, so index 2 of A, B, C gives
                // "2;A,B,C".
                emit dataChanged(strType, strPath, ComboDataText(nCurrent, listEntries));
            });
        return pCombo;
    }
    return nullptr;
}

STU_SERVO_CMD DeviceDubegWidget::MakeCmd(
    const QString& strName, const QString& strType, const QString& strPath) const
{
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_DEBUG;
    // OnReceiveData compares the pointer handed back with this, to pick out the replies to its own
    // commands.
    stuCmd.pWidget = const_cast<DeviceDubegWidget*>(this);
    stuCmd.stuDubeg.strName = strName;
    stuCmd.stuDubeg.strTypeCtl = strType;
    stuCmd.stuDubeg.strPath = strPath;
    return stuCmd;
}

void DeviceDubegWidget::Refuse(const QString& strName, const QString& strWhy)
{
    ui->label_msg->setText(QStringLiteral("%1 %2").arg(strName, strWhy));
}

void DeviceDubegWidget::dataHandler(QString typeCtl, QString path, QVariant data)
{
    qCDebug(lcServoDebug) << "debug:" << typeCtl << path << data;
    // Each new action clears the message left by the previous one.
    ui->label_msg->clear();

    QJsonObject node;
    // The node is looked up again by path, and its type has to match the signal's; a signal from
    // an outdated control does nothing.
    if (!FindNodeByPath(m_arrModel, path, node) || Text(node, "type") != typeCtl)
        return;
    const QString strName = Text(node, "name");
    const QString strType = Text(node, "type");
    const QString strAddr = Text(node, "addr");
    const QString strOldData = Text(node, "data");
    const STU_SERVO_CMD stuCmd = MakeCmd(strName, strType, path);
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();

    // The address has to be one to four hex digits after StripHexMark; otherwise nothing is sent.
    if (!IsRegisterAddr(strAddr)) {
        Refuse(strName, tr("地址无效，未写入"));
        return;
    }

    if (strType == kButton) {
        int nValue = 0;
        bool bOk = false;
        // A button writes the fixed number from its val attribute; the data argument is not used.
        nValue = Text(node, "val").trimmed().toInt(&bOk);
        if (!bOk) {
            Refuse(strName, tr("无对应写入值，未写入"));
            return;
        }
        // The password is asked only when psw is exactly "true", and only after the value has
        // proved valid.
        if (Text(node, "psw") == QLatin1String("true") && !AskPassword())
            return;
        if (!pManager->AddServoCmd(stuCmd, strAddr, nValue, FUNC_WRITE_ONE))
            Refuse(strName, tr("设备未打开，未写入"));
    } else if (strType == kEdit) {
        int nRaw = 0;
        // The entry is divided by coef and rounded to a raw register value; nothing is written
        // unless the result is Ok.
        switch (EditEntryToRaw(data.toString(), Text(node, "coef"), nRaw)) {
        case EditEntry::BadCoef:
            Refuse(strName, tr("系数缺失或为0，未写入"));
            return;
        case EditEntry::OutOfRange:
            Refuse(strName, tr("数值超出范围，未写入"));
            return;
        case EditEntry::Ok:
            break;
        }
        if (!pManager->AddServoCmd(stuCmd, strAddr, nRaw, FUNC_WRITE_ONE)) {
            Refuse(strName, tr("设备未打开，未写入"));
            return;
        }
        // The read-back goes without the name, like the reads of the fields.
        pManager->AddServoCmd(MakeCmd(QString(), strType, path), strAddr, 1, FUNC_READ);
    } else if (strType == kCheckbox) {
        const QString strNewData = data.toString();
        int nValue = 0;
        // The value written is the number before the dash in the chosen caption, so a caption
        // without one refuses the change.
        if (!CheckWriteValue(strOldData, strNewData, nValue)) {
            Refuse(strName, tr("无对应写入值，未写入"));
            // The box already shows the new state, so the page is rebuilt from the unchanged model
            // to undo it.
            RebuildControls(); // the box goes back to the state the drive was given last
            return;
        }
        if (!pManager->AddServoCmd(stuCmd, strAddr, nValue, FUNC_WRITE_ONE)) {
            Refuse(strName, tr("设备未打开，未写入"));
            RebuildControls();
            return;
        }
        // The model changes only once the command has been queued, so it keeps the state last sent
        // to the drive.
        SetNodeData(m_arrModel, path, strNewData);
    } else if (strType == kCombobox) {
        const QString strNewData = data.toString();
        int nValue = 0;
        // The value is the entry at the new index in the node's comma-separated val list.
        if (!ComboWriteValue(Text(node, "val"), strNewData, nValue)) {
            Refuse(strName, tr("无对应写入值，未写入"));
            RebuildControls();
            return;
        }
        if (!pManager->AddServoCmd(stuCmd, strAddr, nValue, FUNC_WRITE_ONE)) {
            Refuse(strName, tr("设备未打开，未写入"));
            RebuildControls();
            return;
        }
        SetNodeData(m_arrModel, path, strNewData);
    }
}

bool DeviceDubegWidget::AskPassword()
{
    // m_bConfirmed is set only by slotConfirm. After exec() returns it is read and cleared, so one
    // confirmation allows one write.
    Passwordverificationlog dialog(nullptr, this);
    dialog.exec();
    if (!m_bConfirmed)
        return false;
    m_bConfirmed = false;
    return true;
}

void DeviceDubegWidget::slotConfirm()
{
    m_bConfirmed = true;
}

void DeviceDubegWidget::ReadEditValues()
{
    // Starting at "|" gives the same paths as BuildNodes, so the replies find their nodes.
    ReadEditNodes(m_arrModel, QStringLiteral("|"));
}

void DeviceDubegWidget::ReadEditNodes(const QJsonArray& nodes, const QString& strPath)
{
    if (strPath.size() > kMaxPathLength)
        return;
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QString strNodePath = JoinNodePath(strPath, node.value(QLatin1String("id")).toInt());
        const QString strType = Text(node, "type");
        if (strType == kGroup) {
            ReadEditNodes(node.value(QLatin1String("data")).toArray(), strNodePath);
        } else if (strType == kEdit && IsRegisterAddr(Text(node, "addr"))) {
            pManager->AddServoCmd(
                MakeCmd(QString(), kEdit, strNodePath), Text(node, "addr"), 1, FUNC_READ);
        }
    }
}

void DeviceDubegWidget::ApplyReadValue(const STU_DUBEG_CTL& stuDubeg, quint32 nValue)
{
    QJsonObject node;
    if (!FindNodeByPath(m_arrModel, stuDubeg.strPath, node))
        return;
    // Both the node and the request have to be entry fields; read values for other kinds are
    // ignored.
    if (Text(node, "type") != kEdit || stuDubeg.strTypeCtl != kEdit)
        return;
    // The model stores the raw register value; EditDisplayText applies coef when the controls are
    // rebuilt.
    SetNodeData(m_arrModel, stuDubeg.strPath, QString::number(nValue));
    RebuildControls();
}

void DeviceDubegWidget::OnReceiveData(void* pWidget, STU_DUBEG_CTL& stuDubeg, QByteArray baCmdData)
{
    // Replies meant for other windows arrive on the same signal and are ignored.
    if (pWidget != this)
        return;
    const ServoReply stuReply
        = ReadServoReply(ServoManageCtl::GetInstance()->GetCommMode(), baCmdData);
    if (stuReply.IsAnswer()) {
        // The manager hands on only the answer to the request; none other is used.
        quint32 nValue = 0;
        if (DecodeReadReply(stuReply, nValue)) {
            // A read value is applied only when the request carried a type and a path.
            if (!stuDubeg.strTypeCtl.isEmpty() && !stuDubeg.strPath.isEmpty())
                ApplyReadValue(stuDubeg, nValue);
        } else if (DecodeWriteAck(stuReply)) {
            ui->label_msg->setText(tr("%1 写数据成功！").arg(stuDubeg.strName));
        }
        return;
    }
    // A refusal names its function; without an answer the request tells: writes
    // carry the function's name, the reads of the entry fields none.
    const bool bWrite
        = stuReply.IsReply() ? stuReply.nFunc != FUNC_READ : !stuDubeg.strName.isEmpty();
    QString strName = stuDubeg.strName;
    QJsonObject node;
    // Reads carry no name, so the name for the message is taken from the model node at the path.
    if (strName.isEmpty() && FindNodeByPath(m_arrModel, stuDubeg.strPath, node))
        strName = Text(node, "name");
    ui->label_msg->setText(DubegFailureText(strName, bWrite, stuReply));
}

void DeviceDubegWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The names come from the description file in the new language; what
        // the controls hold stays.
        QDomElement adjust;
        if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("ADJUST"), adjust) == 0) {
            // CarryAdjustState takes names and captions from the new model and keeps the state of
            // the nodes that match by id and type.
            m_arrModel = CarryAdjustState(m_arrModel, BuildAdjustModel(adjust));
            RebuildControls();
        }
    }
    QWidget::changeEvent(event);
}

bool DeviceDubegWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Turning the wheel while scrolling the page must not pick an entry (and write it).
    if (event->type() == QEvent::Wheel && watched->inherits("QComboBox"))
        return true;
    return QWidget::eventFilter(watched, event);
}

void DeviceDubegWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Every time the page is shown, all entry fields are read again, after the base class has
    // handled the event.
    ReadEditValues();
}
