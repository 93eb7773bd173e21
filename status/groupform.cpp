/*
 * Draws one status group from a variant map into a group box and keeps it current. BuildGroup and
 * UpdateGroup both go through DrawGroup, which stores the group id and the last item's type and
 * style in m_mapGroupInfo, sets the title, and passes each "table" item to DrawTable and each
 * "switch" item to DrawSwitch. A table is built once as a QTableView over a model whose first
 * column is checkable; later calls only rewrite cell texts, with m_bFilling set so those writes
 * are not taken as ticks. Switch items become rows of a name label, a line and one lamp per state,
 * keyed by name in m_mapLamps. Box clicks and row ticks both leave as sigChecked.
 */
#include "groupform.h"

#include "ui_groupform.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>

GroupForm::GroupForm(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::GroupForm)
{
    // setupUi creates groupBox, so it must run before the connect.
    ui->setupUi(this);
    connect(ui->groupBox, &QGroupBox::clicked, this, &GroupForm::OnBoxClicked);
}

GroupForm::~GroupForm()
{
    // Lamp row layouts are held only in m_listRows, so ClearGroup frees them and their widgets
    // before the ui struct goes.
    ClearGroup();
    delete ui;
}

QString GroupForm::LampStyle(bool bOn)
{
    // With the 20×20 fixed size DrawSwitch gives each lamp, a radius of 10 draws a round lamp:
    // green for a true state, red for false.
    return bOn ? QStringLiteral("QLabel{background:green;border-radius:10px;}")
               : QStringLiteral("QLabel{background:red;border-radius:10px;}");
}

void GroupForm::BuildGroup(const QVariantMap& map, bool clear)
{
    // bAllRows true: every table row the view has is rewritten.
    DrawGroup(map, clear, true, -1);
}

void GroupForm::UpdateGroup(const QVariantMap& map, bool clear, int nRow)
{
    // Only nRow is rewritten; -1 or a row beyond the view rewrites no cell, while switch lamps are
    // still recoloured.
    DrawGroup(map, clear, false, nRow);
}

void GroupForm::ClearGroup()
{
    // The model was created as a child of the view, so deleting the view frees it too; only the
    // pointer is reset.
    if (m_pTableView) {
        delete m_pTableView;
        m_pTableView = nullptr;
        m_pModel = nullptr;
    }
    for (QHBoxLayout* pRow : qAsConst(m_listRows)) {
        // takeAt(0) until it returns null empties the row; each label, line or lamp widget goes
        // with its layout item.
        while (QLayoutItem* pItem = pRow->takeAt(0)) {
            delete pItem->widget();
            delete pItem;
        }
        delete pRow;
    }
    m_listRows.clear();
    // The map pointed at the widgets just deleted; emptied, the next DrawSwitch builds fresh rows.
    m_mapLamps.clear();
}

void GroupForm::RenameRows(const QVariantMap& mapOld, const QVariantMap& mapNew)
{
    const QVariantList listOld = mapOld.value(QStringLiteral("data")).toList();
    const QVariantList listNew = mapNew.value(QStringLiteral("data")).toList();
    // Items are paired by position and the shorter list sets the count: old with 3 items and new
    // with 2 checks only the first two.
    for (int i = 0; i < listOld.size() && i < listNew.size(); ++i) {
        const QVariantMap mapOldItem = listOld.at(i).toMap();
        const QVariantMap mapNewItem = listNew.at(i).toMap();
        if (mapOldItem.value(QStringLiteral("type")).toString() != QLatin1String("switch")
            || mapNewItem.value(QStringLiteral("type")).toString() != QLatin1String("switch"))
            continue;
        const QString strOld = mapOldItem.value(QStringLiteral("name")).toString();
        const QString strNew = mapNewItem.value(QStringLiteral("name")).toString();
        // A row of the new name already there (two items that now share a
        // name) keeps both rows apart.
        if (strOld == strNew || !m_mapLamps.contains(strOld) || m_mapLamps.contains(strNew))
            continue;
        // The list keeps the name label at 0 and the lamps after it, so only element 0 gets the
        // new text.
        const QList<QWidget*> listWidgets = m_mapLamps.take(strOld);
        if (auto* pLabel = qobject_cast<QLabel*>(listWidgets.value(0)))
            pLabel->setText(strNew);
        m_mapLamps.insert(strNew, listWidgets);
    }
}

void GroupForm::DrawGroup(const QVariantMap& map, bool clear, bool bAllRows, int nRow)
{
    if (clear)
        ClearGroup();
    // Row -1 marks a box-level tick; OnItemChanged puts the real row into a copy.
    m_mapGroupInfo.insert(QStringLiteral("groupId"), map.value(QStringLiteral("id")).toInt());
    m_mapGroupInfo.insert(QStringLiteral("row"), -1);
    ui->groupBox->setTitle(map.value(QStringLiteral("name")).toString());
    const QVariantList listItems = map.value(QStringLiteral("data")).toList();
    for (const QVariant& varItem : listItems) {
        const QVariantMap mapItem = varItem.toMap();
        const QString strType = mapItem.value(QStringLiteral("type")).toString();
        // Overwritten for each item, so after the loop these hold the last item's type and style.
        m_mapGroupInfo.insert(QStringLiteral("childType"), strType);
        m_mapGroupInfo.insert(QStringLiteral("childStyle"), mapItem.value(QStringLiteral("style")));
        if (strType == QLatin1String("table")) {
            // Restores the user's last box click after a clear; setChecked does not emit clicked,
            // so no sigChecked is sent.
            ui->groupBox->setChecked(m_bBoxChecked);
            DrawTable(mapItem.value(QStringLiteral("data")).toMap(), bAllRows, nRow);
        } else if (strType == QLatin1String("switch")) {
            DrawSwitch(mapItem);
        }
    }
}

void GroupForm::DrawTable(const QVariantMap& mapData, bool bAllRows, int nRow)
{
    const QVariantList listContents = mapData.value(QStringLiteral("contents")).toList();
    // setText on an existing item emits itemChanged; while this flag is set OnItemChanged ignores
    // it.
    m_bFilling = true;
    if (m_pTableView) {
        // Only cells the view has: after a change of drive model the table may
        // hold more rows or columns than the view was built with.
        const auto setRow = [&](int r) {
            const QVariantList listCells = listContents.at(r).toList();
            const int nCols = qMin(listCells.size(), m_pModel->columnCount());
            for (int c = 0; c < nCols; ++c) {
                if (QStandardItem* pItem = m_pModel->item(r, c))
                    pItem->setText(listCells.at(c).toString());
            }
        };
        // With 12 content rows and a model of 10, rows 0..9 are written; nRow 11 writes nothing.
        const int nRows = qMin(listContents.size(), m_pModel->rowCount());
        if (bAllRows) {
            for (int r = 0; r < nRows; ++r)
                setRow(r);
        } else if (nRow >= 0 && nRow < nRows) {
            setRow(nRow);
        }
        // Reset here because the early return skips the reset at the end.
        m_bFilling = false;
        return;
    }

    m_pTableView = new QTableView(ui->groupBox);
    m_pTableView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pModel = new QStandardItemModel(m_pTableView);
    m_pTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QStringList listHeaders = mapData.value(QStringLiteral("headers")).toStringList();
    m_pModel->setColumnCount(listHeaders.size());
    for (int c = 0; c < listHeaders.size(); ++c)
        m_pModel->setHorizontalHeaderItem(c, new QStandardItem(listHeaders.at(c)));
    for (int r = 0; r < listContents.size(); ++r) {
        const QVariantList listCells = listContents.at(r).toList();
        QList<QStandardItem*> listRow;
        for (int c = 0; c < listCells.size(); ++c) {
            auto* pItem = new QStandardItem(listCells.at(c).toString());
            // Only column 0 carries a tick box, and OnItemChanged reacts to that column alone.
            if (c == 0) {
                pItem->setCheckable(true);
                pItem->setCheckState(Qt::Unchecked);
            }
            listRow.append(pItem);
        }
        m_pModel->appendRow(listRow);
    }
    m_pTableView->setModel(m_pModel);
    // Fixed columns as wide as their texts; the value column (last) takes the
    // rest of the window, so a changing value does not move the others.
    QHeaderView* pHeader = m_pTableView->horizontalHeader();
    // c + 1 < size leaves the last column out: with 4 headers, columns 0..2 fit their contents and
    // column 3 stretches.
    for (int c = 0; c + 1 < listHeaders.size(); ++c)
        pHeader->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    pHeader->setStretchLastSection(true);
    m_pTableView->setAutoScroll(false);
    m_pTableView->setMinimumHeight(300);
    ui->verticalLayout_view->addWidget(m_pTableView);
    // Connected after the rows are filled, so building the table sends nothing to the slot.
    connect(m_pModel, &QStandardItemModel::itemChanged, this, &GroupForm::OnItemChanged);
    m_bFilling = false;
}

void GroupForm::DrawSwitch(const QVariantMap& mapItem)
{
    const QString strName = mapItem.value(QStringLiteral("name")).toString();
    const QVariantList listStates = mapItem.value(QStringLiteral("data")).toList();
    // Looked up by name, so two switch items of the same name share one row.
    auto it = m_mapLamps.find(strName);
    if (it == m_mapLamps.end()) {
        auto* pRow = new QHBoxLayout;
        auto* pLabel = new QLabel(strName, ui->groupBox);
        auto* pLine = new QFrame(ui->groupBox);
        pLine->setFrameShape(QFrame::HLine);
        pLine->setFrameShadow(QFrame::Plain);
        pLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        pRow->addWidget(pLabel);
        pRow->addWidget(pLine);
        // Label first, lamps from index 1: RenameRows and the recolour loop below rely on this
        // order.
        QList<QWidget*> listWidgets { pLabel };
        for (const QVariant& varState : listStates) {
            auto* pLamp = new QLabel(ui->groupBox);
            pLamp->setFixedSize(20, 20);
            pLamp->setStyleSheet(LampStyle(varState.toBool()));
            pRow->addWidget(pLamp);
            listWidgets.append(pLamp);
        }
        ui->verticalLayout_view->addLayout(pRow);
        m_listRows.append(pRow);
        m_mapLamps.insert(strName, listWidgets);
        return;
    }
    // A row of the same name exists (drawn earlier or by an item sharing the
    // name): recolour its lamps; lamps without a state keep their colour.
    const QList<QWidget*>& listWidgets = it.value();
    // Lamp k sits at k + 1. A row of 3 lamps given 5 states recolours 3; given 2 states, the third
    // keeps its colour; extra states add no lamps.
    for (int k = 0; k + 1 < listWidgets.size() && k < listStates.size(); ++k)
        listWidgets.at(k + 1)->setStyleSheet(LampStyle(listStates.at(k).toBool()));
}

void GroupForm::OnBoxClicked(bool checked)
{
    // Kept so the next DrawGroup restores this check state.
    m_bBoxChecked = checked;
    emit sigChecked(checked, m_mapGroupInfo);
}

void GroupForm::OnItemChanged(QStandardItem* pItem)
{
    // Refresh writes, null items and other columns are not ticks.
    if (m_bFilling || !pItem || pItem->column() != 0)
        return;
    // A copy, so the stored info keeps row -1 for box clicks.
    QVariantMap mapInfo = m_mapGroupInfo;
    mapInfo.insert(QStringLiteral("row"), pItem->row());
    emit sigChecked(pItem->checkState() == Qt::Checked, mapInfo);
}
