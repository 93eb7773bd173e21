#include "paramsdatapage.h"
#include "readonlyitem.h"

#include "parameseditor.h"
#include "paramsconfig.h"
#include "paramsfile.h"
#include "servodatactl.h"
#include "servolog.h"
#include "servomanagectl.h"
#include "ui_paramsdatapage.h"

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTimer>

namespace {

const QColor kColorFailed(255, 0, 0);
const QColor kColorDefault(0, 0, 0);
const QColor kColorChanged(234, 67, 247);

} // namespace

ParamsDataPage::ParamsDataPage(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ParamsDataPage)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_pParentWin = qobject_cast<ParamsConfig*>(parent);

    m_pModel = new QStandardItemModel(0, COL_COUNT, this);
    SetHeaders();
    QTableView* pView = ui->tabView_Data;
    pView->setModel(m_pModel);
    pView->horizontalHeader()->setFixedHeight(35);
    pView->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    pView->setColumnWidth(COL_NAME, kNameWidth);
    pView->verticalHeader()->setDefaultSectionSize(25);
    pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pView->setSelectionMode(QAbstractItemView::SingleSelection);
    pView->setShowGrid(true);
    pView->setWordWrap(false);
    pView->setAutoScroll(false);
    pView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pMenu = new QMenu(pView);
    // Columns follow their contents and the width of the window.
    pView->viewport()->installEventFilter(this);

    // The window's update-all button reads all group pages in one pass of its
    // own (ParamsConfig); the page does not answer its OnUpdateAll signal.
    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendParamsWin, this,
        &ParamsDataPage::OnReceiveData);
    // The tick boxes are the model's ticks as the user sets them.
    connect(m_pModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* pItem) {
        if (pItem->column() == COL_ID && pItem->isCheckable())
            m_model.SetTicked(pItem->row(), pItem->checkState() == Qt::Checked);
    });
}

void ParamsDataPage::SetHeaders()
{
    m_pModel->setHorizontalHeaderLabels(
        { tr("ID"), tr("名称"), tr("类型"), tr("下限"), tr("上限"), tr("默认值"), tr("实际值") });
}

void ParamsDataPage::RetranslateRows()
{
    for (int nRow = 0; nRow < m_model.Count() && nRow < m_pModel->rowCount(); ++nRow) {
        m_pModel->item(nRow, COL_NAME)->setText(ParamNameText(m_model.Param(nRow)));
        m_pModel->item(nRow, COL_VALUE)->setText(m_model.ShownOnScreen(nRow));
    }
    ScheduleFitColumns();
}

void ParamsDataPage::changeEvent(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        SetHeaders();
        RetranslateRows();
    }
    QWidget::changeEvent(pEvent);
}

bool ParamsDataPage::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Resize && pWatched == ui->tabView_Data->viewport())
        ScheduleFitColumns();
    return QWidget::eventFilter(pWatched, pEvent);
}

void ParamsDataPage::ScheduleFitColumns()
{
    if (m_bFitPending)
        return;
    m_bFitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_bFitPending = false;
        FitColumns();
    });
}

void ParamsDataPage::FitColumns()
{
    QTableView* pView = ui->tabView_Data;
    QHeaderView* pHeader = pView->horizontalHeader();
    const QAbstractItemView* pItemView = pView;
    // Text of a value cell as wide as the delegate draws it.
    const QFontMetrics metrics(pView->font());
    const int nMargin
        = 2 * (pView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pView) + 1) + 2;
    QVector<int> listWidths(COL_COUNT);
    for (int nCol = 0; nCol < COL_COUNT; ++nCol) {
        const int nLeast = nCol == COL_NAME ? kNameWidth : kColumnWidth;
        listWidths[nCol] = qMax(
            nLeast, qMax(pHeader->sectionSizeHint(nCol), pItemView->sizeHintForColumn(nCol)));
    }
    // A value read later is no wider than the limits around it or the widest of
    // its choices, so the column does not have to follow every reply.
    int& nValueWidth = listWidths[COL_VALUE];
    nValueWidth = qMax(nValueWidth, qMax(listWidths.at(COL_MIN), listWidths.at(COL_MAX)));
    for (const auto& pair : m_model.AllOptions()) {
        for (const STU_PARAM_OPTION& stuOption : pair.second)
            nValueWidth
                = qMax(nValueWidth, metrics.horizontalAdvance(OptionText(stuOption)) + nMargin);
    }
    int nTotal = 0;
    for (int nWidth : qAsConst(listWidths))
        nTotal += nWidth;
    // The name column takes the room left, so the table fills the window.
    const int nRoom = pView->viewport()->width();
    if (nTotal < nRoom)
        listWidths[COL_NAME] += nRoom - nTotal;
    for (int nCol = 0; nCol < COL_COUNT; ++nCol)
        pHeader->resizeSection(nCol, listWidths.at(nCol));
}

int ParamsDataPage::ContentWidth() const
{
    const QTableView* pView = ui->tabView_Data;
    const QFontMetrics metrics(pView->font());
    const QFontMetrics headerMetrics(pView->horizontalHeader()->font());
    const int nMargin
        = 2 * (pView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pView) + 1) + 12;
    const int nCheck = pView->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, pView) + 8;
    int nWidth = 0;
    for (int nCol = 0; nCol < COL_COUNT; ++nCol) {
        int nColumn = qMax(nCol == COL_NAME ? kNameWidth : kColumnWidth,
            headerMetrics.horizontalAdvance(m_pModel->headerData(nCol, Qt::Horizontal).toString())
                + 2 * nMargin);
        for (int nRow = 0; nRow < m_pModel->rowCount(); ++nRow) {
            const QStandardItem* pItem = m_pModel->item(nRow, nCol);
            if (pItem)
                nColumn = qMax(nColumn,
                    metrics.horizontalAdvance(pItem->text()) + nMargin
                        + (pItem->isCheckable() ? nCheck : 0));
        }
        if (nCol == COL_VALUE) {
            for (const auto& pair : m_model.AllOptions()) {
                for (const STU_PARAM_OPTION& stuOption : pair.second)
                    nColumn
                        = qMax(nColumn, metrics.horizontalAdvance(OptionText(stuOption)) + nMargin);
            }
        }
        nWidth += nColumn;
    }
    return nWidth + pView->verticalHeader()->sizeHint().width()
        + pView->verticalScrollBar()->sizeHint().width() + 2 * pView->frameWidth();
}

ParamsDataPage::~ParamsDataPage()
{
    // Editors are windows of their own; the latest one goes with its page.
    delete m_pLastEditor.data();
    ui->tabView_Data->viewport()->removeEventFilter(this);
    delete ui;
}

void ParamsDataPage::SetGroupParams(int nGroup, const QList<STU_SERVO_PARAMS>& listParams)
{
    const int nFirst = m_model.Count();
    m_model.AppendParams(listParams);
    for (int nRow = nFirst; nRow < m_model.Count(); ++nRow) {
        const STU_SERVO_PARAMS& stuParam = m_model.Param(nRow);
        QStandardItem* pId = NewReadOnlyItem(stuParam.strId);
        pId->setFlags(pId->flags() | Qt::ItemIsUserCheckable);
        pId->setCheckState(Qt::Unchecked);
        m_pModel->appendRow(
            { pId, NewReadOnlyItem(ParamNameText(stuParam)), NewReadOnlyItem(stuParam.strType),
                NewReadOnlyItem(m_model.LimitText(nRow, stuParam.strMin)),
                NewReadOnlyItem(m_model.LimitText(nRow, stuParam.strMax)),
                NewReadOnlyItem(m_model.LimitText(nRow, stuParam.strDef)),
                NewReadOnlyItem(m_model.ShownOnScreen(nRow)) });
    }
    m_model.SetGroup(nGroup);
    ScheduleFitColumns();
}

void ParamsDataPage::SetParamOptions(int nRow, const QList<STU_PARAM_OPTION>& listOptions)
{
    m_model.SetOptions(nRow, listOptions);
}

QList<STU_PARAM_OPTION> ParamsDataPage::GetParamOptions(int nRow) const
{
    return m_model.Options(nRow);
}

void ParamsDataPage::AppendModifiedParam(const STU_SERVO_PARAMS& stuParam, const QString& strText)
{
    QStandardItem* pValue = NewReadOnlyItem(strText);
    pValue->setForeground(kColorFailed);
    m_pModel->appendRow({ NewReadOnlyItem(stuParam.strId), NewReadOnlyItem(ParamNameText(stuParam)),
        NewReadOnlyItem(stuParam.strType), NewReadOnlyItem(stuParam.strMin),
        NewReadOnlyItem(stuParam.strMax), NewReadOnlyItem(stuParam.strDef), pValue });
    m_model.AppendParam(stuParam, strText);
    ScheduleFitColumns();
}

void ParamsDataPage::LoadModifiedParams(const QList<STU_SERVO_PARAMS>& listParams)
{
    for (const STU_SERVO_PARAMS& stuParam : listParams)
        AppendModifiedParam(stuParam, stuParam.strCoef);
    m_model.SetGroup(kModifiedGroup);
}

bool ParamsDataPage::IsBulkWindow() const
{
    return m_pParentWin && m_pParentWin->IsBulkMode();
}

bool ParamsDataPage::QueueRequest(int nRow, void* pParams, int nValue, int nFunc, int nRows)
{
    const STU_SERVO_PARAMS& stuParam = m_model.Param(nRow);
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_PARAMS;
    stuCmd.pWidget = this;
    stuCmd.stuParam.nItem = nRow;
    stuCmd.stuParam.nRows = nRows;
    stuCmd.stuParam.strType = stuParam.strType;
    stuCmd.stuParam.pParams = pParams;
    return ServoManageCtl::GetInstance()->AddServoCmd(stuCmd, stuParam.strAddr, nValue, nFunc);
}

bool ParamsDataPage::OnMenuUpdateAllParams(bool bUpdate)
{
    if (m_model.Group() == kModifiedGroup || m_bModifiedPage)
        return true;
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        emit sigUpdateMsg(tr("设备未打开！"));
        return false;
    }
    if (bUpdate && (IsBulkWindow() || IsUpdating())) {
        QMessageBox::warning(this, tr("error"), tr("正在更新数据请等待!"));
        return false;
    }
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    int nMaxBlock = pManager->MaxReadBlock();
    if (const int nModelMax = ServoDataCtl::GetInstance()->GetMaxReadBlock())
        nMaxBlock = qMin(nMaxBlock, nModelMax);
    // Blocks the drive did not answer on this connection are read row by row.
    const QList<ReadBlock> listReads
        = m_model.BeginPass(nMaxBlock, [pManager](const ReadBlock& block) {
              return pManager->IsBlockRefused(block.strAddr, block.nRegisters);
          });
    const int nGroup = m_model.Group();
    emit sigUpdateParam(nGroup, 0, -1);
    if (m_model.Count() == 0) {
        // Nothing to read: the pass is over before it began.
        emit sigUpdateParam(nGroup, 2, 0);
        return true;
    }
    QueueReads(listReads);
    return true;
}

void ParamsDataPage::QueueReads(const QList<ReadBlock>& listReads)
{
    for (const ReadBlock& stuRead : listReads) {
        if (QueueRequest(stuRead.nFirst, nullptr, stuRead.nRegisters, FUNC_READ, stuRead.nItems))
            continue;
        // The link is gone: the read ends here as one that got no answer.
        ServoReply stuNone;
        stuNone.strReason = ServoManageCtl::GetInstance()->LastError();
        ApplyPassStep(m_model.TakeReply(stuRead, stuNone));
    }
}

void ParamsDataPage::SetValueColor(int nRow, const QColor& color)
{
    if (QStandardItem* pItem = m_pModel->item(nRow, COL_VALUE))
        pItem->setForeground(color);
}

void ParamsDataPage::OnReceiveData(void* pWidget, STU_PARAM_CTL& stuParam, QByteArray& baCmdData)
{
    if (pWidget != this)
        return;
    const int nRow = stuParam.nItem;
    if (nRow < 0 || nRow >= m_model.Count())
        return;
    // The manager hands on only what answers the request (or nothing when none
    // came in time); the frame is read through the one reply check all the same.
    const ServoReply stuReply
        = ReadServoReply(ServoManageCtl::GetInstance()->GetCommMode(), baCmdData);
    if (stuParam.pParams) {
        HandleEditorReply(stuParam, stuReply);
        return;
    }
    QMutexLocker locker(&m_mutex);
    const ReadBlock stuRead = m_model.Request(nRow, stuParam.nRows);
    if (stuRead.nItems < 1)
        return;
    const ParamsPassStep stuStep = m_model.TakeReply(stuRead, stuReply);
    if (stuStep.bBlockRefused) {
        ServoManageCtl::GetInstance()->NoteBlockRefused(stuRead.strAddr, stuRead.nRegisters);
        qCInfo(lcServoParams) << "block read of" << stuRead.nRegisters << "registers from"
                              << stuRead.strAddr << "not answered:" << stuReply.FailureText()
                              << "- reading its rows one by one";
    }
    ApplyPassStep(stuStep);
}

void ParamsDataPage::ApplyPassStep(const ParamsPassStep& stuStep)
{
    for (int nRow : stuStep.listValues)
        HandleTableValue(nRow);
    for (int nRow : stuStep.listFailed)
        HandleTableFailure(nRow);
    if (!stuStep.listValues.isEmpty() && !stuStep.bFinished)
        emit sigUpdateParam(m_model.Group(), 1, m_model.SuccessCount());
    QueueReads(stuStep.listNext);
    if (stuStep.bFinished) {
        ScheduleFitColumns();
        emit sigUpdateParam(m_model.Group(), 2, m_model.SuccessCount());
    }
}

void ParamsDataPage::HandleTableValue(int nRow)
{
    // The model has taken the value; the table shows it.
    if (QStandardItem* pValue = m_pModel->item(nRow, COL_VALUE))
        pValue->setText(m_model.ShownOnScreen(nRow));
    SetValueColor(nRow, m_model.IsAtDefault(nRow) ? kColorDefault : kColorChanged);
    QStandardItem* pValue = m_pModel->item(nRow, COL_VALUE);
    if (pValue)
        pValue->setToolTip(QString());
}

void ParamsDataPage::HandleTableFailure(int nRow)
{
    // A row whose reads got no value in this pass keeps its old value, in red,
    // and the reason stays on the cell.
    SetValueColor(nRow, kColorFailed);
    const ServoReply stuReply = m_model.FailureReply(nRow);
    const QString strText
        = tr("%1 读取失败：%2").arg(m_model.Param(nRow).strId, stuReply.FailureText());
    if (QStandardItem* pValue = m_pModel->item(nRow, COL_VALUE))
        pValue->setToolTip(strText);
    // A refusal (or a frame that cannot be read) is told at once; a drive that
    // does not answer shows in the link state and the pass's count.
    if (stuReply.IsReply())
        emit sigUpdateMsg(strText);
}

bool ParamsDataPage::TakeEditorRequest(const ServoReply& stuReply, EditorRequest& stuRequest)
{
    // Replies come in the order of the requests, one each: no answer belongs to the
    // oldest one still open, an answer to the oldest of its function (older ones of
    // another function cannot still be open).
    while (!m_listEditorPending.isEmpty()) {
        stuRequest = m_listEditorPending.takeFirst();
        if (!stuReply.IsReply() || stuRequest.nFunc == stuReply.nFunc)
            return true;
    }
    stuRequest = EditorRequest();
    return false;
}

void ParamsDataPage::ReportEditorOutcome(int nRow, const QString& strMsg, bool bFailed)
{
    const QString& strId = m_model.Param(nRow).strId;
    if (ParamesEditor* pEditor = m_pEditor.data())
        pEditor->ShowMessage(strId + QLatin1Char(' ') + strMsg, bFailed);
    emit sigUpdateMsg(tr("参数编号:") + strId + QLatin1Char(' ') + strMsg);
}

void ParamsDataPage::HandleEditorReply(const STU_PARAM_CTL& stuParam, const ServoReply& stuReply)
{
    ParamesEditor* pEditor = m_pEditor.data();
    if (!pEditor || stuParam.pParams != static_cast<void*>(pEditor))
        return;
    const int nRow = stuParam.nItem;
    EditorRequest stuAsked;
    const bool bKnown = TakeEditorRequest(stuReply, stuAsked);
    const int nFunc = stuReply.IsReply() ? stuReply.nFunc : stuAsked.nFunc;
    const bool bRead = nFunc == FUNC_READ;
    if (!stuReply.IsAnswer()) {
        if (!stuReply.IsReply()) {
            // No answer: the value shown may no longer be the drive's (a write may
            // have been carried out), so it counts as unread until read again.
            SetValueColor(nRow, kColorFailed);
            if (!bRead)
                m_model.ClearRawValue(nRow);
        }
        ReportEditorOutcome(nRow,
            (bRead ? tr("读取失败：%1") : tr("写入失败：%1")).arg(stuReply.FailureText()), true);
        return;
    }
    const RegType eType = m_model.Param(nRow).strType.Type();
    QString strRaw;
    if (nFunc == FUNC_READ)
        strRaw = DecodeReadValue(eType, stuReply.baData);
    else if (nFunc == FUNC_WRITE_ONE)
        strRaw = DecodeWriteEcho(eType, stuReply.EchoValue());
    else if (nFunc == FUNC_WRITE_TWO && bKnown)
        strRaw = stuAsked.strRaw; // the echo carries the register count, not the value
    else if (nFunc != FUNC_WRITE_TWO)
        return;
    if (!strRaw.isEmpty()) {
        QString strText;
        const bool bOption = OnUpdateParamsData(nRow, strRaw, strText);
        pEditor->ShowValue(bOption ? strRaw : strText);
        ScheduleFitColumns();
    }
    ReportEditorOutcome(nRow, bRead ? tr("读数据成功！") : tr("写数据成功！"), false);
}

bool ParamsDataPage::OnUpdateParamsData(int nItem, const QString& strValue, QString& strText)
{
    if (nItem < 0 || nItem >= m_model.Count())
        return false;
    strText = m_model.SetRawValue(nItem, strValue);
    if (QStandardItem* pItem = m_pModel->item(nItem, COL_VALUE))
        pItem->setText(m_model.ShownOnScreen(nItem));
    return m_model.Param(nItem).bOption;
}

void ParamsDataPage::OnReadParamsData(void* params)
{
    const int nRow = ui->tabView_Data->currentIndex().row();
    if (nRow < 0 || nRow >= m_model.Count())
        return;
    m_pEditor = static_cast<ParamesEditor*>(params);
    if (!QueueRequest(nRow, params, m_model.Param(nRow).strType.Info().nRegisters, FUNC_READ)) {
        ReportEditorOutcome(nRow, tr("读取失败：设备未打开"), true);
        return;
    }
    m_listEditorPending.append({ FUNC_READ, QString() });
}

void ParamsDataPage::OnModifyParamsData(void* params, int nValue)
{
    const int nRow = ui->tabView_Data->currentIndex().row();
    if (nRow < 0 || nRow >= m_model.Count())
        return;
    auto* pEditor = static_cast<ParamesEditor*>(params);
    m_pEditor = pEditor;
    const STU_SERVO_PARAMS stuParam = m_model.Param(nRow);
    const int nFunc = ParamWriteFunc(stuParam.strType.Type());
    // A value the link cannot carry whole is refused before anything is sent.
    const QString strRefusal
        = WriteRefusal(ServoManageCtl::GetInstance()->GetCommMode(), nFunc, nValue);
    if (!strRefusal.isEmpty()) {
        ReportEditorOutcome(nRow, tr("写入失败：%1").arg(strRefusal), true);
        return;
    }
    if (!QueueRequest(nRow, params, nValue, nFunc)) {
        ReportEditorOutcome(nRow, tr("写入失败：设备未打开"), true);
        return;
    }
    m_listEditorPending.append(
        { nFunc, QString::number(RegPatternValue(stuParam.strType.Type(), nValue)) });
    emit sigAddSigalModfyData(stuParam, pEditor ? pEditor->GetPreviewText() : QString());
}

void ParamsDataPage::on_tabView_Data_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= m_model.Count())
        return;
    const STU_SERVO_PARAMS stuParam = m_model.Param(index.row());
    const QList<STU_PARAM_OPTION> listOptions = GetParamOptions(index.row());
    emit sigUpdateMsg(QString());
    // Replies to an earlier editor are ignored from now on, so it can go.
    if (m_pLastEditor)
        m_pLastEditor->deleteLater();
    auto* pEditor = new ParamesEditor(nullptr);
    connect(pEditor, &ParamesEditor::sigReadParamsData, this, &ParamsDataPage::OnReadParamsData);
    connect(
        pEditor, &ParamesEditor::sigModifyParamsData, this, &ParamsDataPage::OnModifyParamsData);
    pEditor->SetParams(stuParam, listOptions);
    // An option parameter opens on the choice of the value the drive last gave
    // for this row; unread, it opens on none and cannot be written unchosen.
    if (stuParam.bOption && IsRowRead(index.row()))
        pEditor->ShowValue(m_model.RawValue(index.row()));
    pEditor->show();
    m_pEditor = nullptr;
    m_pLastEditor = pEditor;
    // Replies to the requests of earlier editors are ignored, so none is waited for.
    m_listEditorPending.clear();
}

void ParamsDataPage::on_tabView_Data_customContextMenuRequested(const QPoint& pos)
{
    if (m_pMenu->actions().isEmpty())
        return;
    m_pMenu->exec(ui->tabView_Data->viewport()->mapToGlobal(pos));
}

void ParamsDataPage::WriteAllRows(QTextStream& stream)
{
    WriteGroupRows(stream, m_model, false);
}

void ParamsDataPage::WriteCheckedRows(QTextStream& stream)
{
    WriteGroupRows(stream, m_model, true);
}

int ParamsDataPage::VerifyDownload(const QStringList& listLines, int nIndex, int nPages, int nCarry)
{
    QList<QStringList> listSplit;
    listSplit.reserve(listLines.size());
    for (const QString& strLine : listLines)
        listSplit.append(SplitParamLine(strLine));
    m_nVerified = nCarry + CountReadBack(m_model, listSplit);
    m_nVerifyChecked = m_model.Count();
    return nIndex + 1 < nPages ? m_nVerified : 0;
}
