#include "paramsdatapage.h"

#include "parameseditor.h"
#include "paramsconfig.h"
#include "paramsfile.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "ui_paramsdatapage.h"

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QStandardItemModel>
#include <QTextStream>

namespace {

const QColor kColorFailed(255, 0, 0);
const QColor kColorDefault(0, 0, 0);
const QColor kColorChanged(234, 67, 247);

quint8 ByteAt(const QByteArray& baData, int nIndex)
{
    return nIndex >= 0 && nIndex < baData.size() ? quint8(baData.at(nIndex)) : 0;
}

// The CRC of the first nLen bytes against the two bytes after them (low byte first).
bool ReplyCrcMatches(const QByteArray& baData, int nLen)
{
    if (nLen < 0)
        return false;
    const quint16 nCrc = Crc16Modbus(baData.left(nLen));
    return ByteAt(baData, nLen) == (nCrc & 0xFF) && ByteAt(baData, nLen + 1) == (nCrc >> 8);
}

QStandardItem* NewItem(const QString& strText)
{
    auto* pItem = new QStandardItem(strText);
    pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return pItem;
}

} // namespace

ParamsDataPage::ParamsDataPage(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ParamsDataPage)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_pParentWin = qobject_cast<ParamsConfig*>(parent);

    m_pModel = new QStandardItemModel(0, COL_COUNT, this);
    m_pModel->setHorizontalHeaderLabels({ QStringLiteral("ID"), QStringLiteral("名称"),
        QStringLiteral("类型"), QStringLiteral("下限"), QStringLiteral("上限"),
        QStringLiteral("默认值"), QStringLiteral("实际值") });
    QTableView* pView = ui->tabView_Data;
    pView->setModel(m_pModel);
    pView->horizontalHeader()->setFixedHeight(35);
    pView->horizontalHeader()->setDefaultSectionSize(88);
    pView->setColumnWidth(COL_NAME, 200);
    pView->verticalHeader()->setDefaultSectionSize(25);
    pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pView->setSelectionMode(QAbstractItemView::SingleSelection);
    pView->setShowGrid(true);
    pView->setWordWrap(false);
    pView->setAutoScroll(false);
    pView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_pMenu = new QMenu(pView);

    connect(ServoManageCtl::GetInstance(), &ServoManageCtl::sigSendParamsWin, this,
        &ParamsDataPage::OnReceiveData);
    if (m_pParentWin)
        connect(
            m_pParentWin, &ParamsConfig::OnUpdateAll, this, [this] { OnMenuUpdateAllParams(); });
}

ParamsDataPage::~ParamsDataPage()
{
    // Editors are windows of their own; the latest one goes with its page.
    delete m_pLastEditor.data();
    delete ui;
}

void ParamsDataPage::SetGroupParams(int nGroup, const QList<STU_SERVO_PARAMS>& listParams)
{
    QList<STU_SERVO_PARAMS> listOwn = listParams;
    for (int i = 0; i < listOwn.size(); ++i) {
        STU_SERVO_PARAMS& stuParam = listOwn[i];
        QString strValue;
        if (stuParam.bOption) {
            const QList<STU_PARAM_OPTION> listOptions = GetParamOptions(m_listParams.size() + i);
            // Without choices the raw value is all there is to show.
            strValue = listOptions.isEmpty() ? stuParam.strDef : listOptions.first().strName;
        } else {
            strValue = RawToDisplay(stuParam.strDef, stuParam.strType, stuParam.strCoef);
            stuParam.strValue = strValue;
        }
        QStandardItem* pId = NewItem(stuParam.strId);
        pId->setFlags(pId->flags() | Qt::ItemIsUserCheckable);
        pId->setCheckState(Qt::Unchecked);
        m_pModel->appendRow({ pId, NewItem(stuParam.strName), NewItem(stuParam.strType),
            NewItem(RawToDisplay(stuParam.strMin, stuParam.strType, stuParam.strCoef)),
            NewItem(RawToDisplay(stuParam.strMax, stuParam.strType, stuParam.strCoef)),
            NewItem(RawToDisplay(stuParam.strDef, stuParam.strType, stuParam.strCoef)),
            NewItem(strValue) });
    }
    m_nGroup = nGroup;
    m_listParams.append(listOwn);
    while (m_listRawRead.size() < m_listParams.size())
        m_listRawRead.append(QString());
}

void ParamsDataPage::SetParamOptions(int nRow, const QList<STU_PARAM_OPTION>& listOptions)
{
    m_listOptions.append(qMakePair(nRow, listOptions));
}

QList<STU_PARAM_OPTION> ParamsDataPage::GetParamOptions(int nRow) const
{
    for (const auto& pair : m_listOptions) {
        if (pair.first == nRow)
            return pair.second;
    }
    return {};
}

void ParamsDataPage::AppendModifiedParam(const STU_SERVO_PARAMS& stuParam, const QString& strText)
{
    QStandardItem* pValue = NewItem(strText);
    pValue->setForeground(kColorFailed);
    m_pModel->appendRow(
        { NewItem(stuParam.strId), NewItem(stuParam.strName), NewItem(stuParam.strType),
            NewItem(stuParam.strMin), NewItem(stuParam.strMax), NewItem(stuParam.strDef), pValue });
    m_listParams.append(stuParam);
    m_listRawRead.append(QString());
}

void ParamsDataPage::LoadModifiedParams(const QList<STU_SERVO_PARAMS>& listParams)
{
    for (const STU_SERVO_PARAMS& stuParam : listParams)
        AppendModifiedParam(stuParam, stuParam.strCoef);
    m_nGroup = kModifiedGroup;
}

bool ParamsDataPage::IsUpdating() const
{
    return m_nPassState == PASS_STARTED || m_nPassState == PASS_PROGRESS;
}

bool ParamsDataPage::IsBulkWindow() const
{
    return m_pParentWin && m_pParentWin->IsBulkMode();
}

void ParamsDataPage::QueueRequest(int nRow, void* pParams, int nValue, int nFunc)
{
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    STU_SERVO_CMD stuCmd;
    stuCmd.nWinType = WIN_PARAMS;
    stuCmd.pWidget = this;
    stuCmd.stuParam.nItem = nRow;
    stuCmd.stuParam.strType = stuParam.strType;
    stuCmd.stuParam.pParams = pParams;
    ServoManageCtl::GetInstance()->AddServoCmd(stuCmd, stuParam.strAddr, nValue, nFunc);
}

bool ParamsDataPage::OnMenuUpdateAllParams(bool bUpdate)
{
    if (m_nGroup == kModifiedGroup || m_bModifiedPage)
        return true;
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        emit sigUpdateMsg(QStringLiteral("设备未打开！"));
        return false;
    }
    if (bUpdate && (IsBulkWindow() || IsUpdating())) {
        QMessageBox::warning(this, QStringLiteral("error"), QStringLiteral("正在更新数据请等待!"));
        return false;
    }
    m_nSuccess = 0;
    m_nPassState = PASS_STARTED;
    // A value that does not arrive in this pass must not pass for one that did.
    for (QString& strRaw : m_listRawRead)
        strRaw.clear();
    emit sigUpdateParam(m_nGroup, 0, -1);
    if (m_listParams.isEmpty()) {
        // Nothing to read: the pass is over before it began.
        m_nPassState = PASS_FINISHED;
        emit sigUpdateParam(m_nGroup, 2, 0);
        return true;
    }
    for (int nRow = 0; nRow < m_listParams.size(); ++nRow)
        QueueRequest(nRow, nullptr, IsType32(m_listParams.at(nRow).strType) ? 2 : 1, FUNC_READ);
    return true;
}

void ParamsDataPage::SetValueColor(int nRow, const QColor& color)
{
    if (QStandardItem* pItem = m_pModel->item(nRow, COL_VALUE))
        pItem->setForeground(color);
}

void ParamsDataPage::FinishPassIfLast(int nRow)
{
    if (nRow != m_listParams.size() - 1)
        return;
    m_nPassState = PASS_FINISHED;
    emit sigUpdateParam(m_nGroup, 2, m_nSuccess);
}

void ParamsDataPage::OnReceiveData(void* pWidget, STU_PARAM_CTL& stuParam, QByteArray& baCmdData)
{
    if (pWidget != this)
        return;
    const int nRow = stuParam.nItem;
    if (nRow < 0 || nRow >= m_listParams.size())
        return;
    if (baCmdData.isEmpty()) {
        // The manager gave up waiting for this request.
        SetValueColor(nRow, kColorFailed);
        if (!stuParam.pParams)
            FinishPassIfLast(nRow);
        return;
    }
    if (stuParam.pParams) {
        HandleEditorReply(stuParam, baCmdData);
        return;
    }
    const int nMode = ServoManageCtl::GetInstance()->GetCommMode();
    if (nMode != COMM_MODBUS && nMode != COMM_CANBUS)
        return;
    QMutexLocker locker(&m_mutex);
    const int nCount = qint8(ByteAt(baCmdData, 2));
    bool bGood = baCmdData.size() >= 2 && ByteAt(baCmdData, 1) == FUNC_READ;
    if (bGood && nMode == COMM_MODBUS)
        bGood = nCount >= 0 && ReplyCrcMatches(baCmdData, nCount + 3);
    if (!bGood) {
        // Anything but a good read reply still ends the wait for this row.
        SetValueColor(nRow, kColorFailed);
        FinishPassIfLast(nRow);
        return;
    }
    HandleTableValue(nRow, stuParam.strType, baCmdData.mid(3, qMax(0, nCount)));
}

void ParamsDataPage::HandleTableValue(int nRow, const QString& strType, const QByteArray& baData)
{
    const QString strRaw = DecodeReadValue(strType, baData);
    ++m_nSuccess;
    QString strText;
    OnUpdateParamsData(nRow, strRaw, strText);
    if (nRow != m_listParams.size() - 1) {
        m_nPassState = PASS_PROGRESS;
        emit sigUpdateParam(m_nGroup, 1, m_nSuccess);
    } else {
        m_nPassState = PASS_FINISHED;
        emit sigUpdateParam(m_nGroup, 2, m_nSuccess);
    }
    const QStandardItem* pDef = m_pModel->item(nRow, COL_DEF);
    const QStandardItem* pValue = m_pModel->item(nRow, COL_VALUE);
    const bool bDefault = pDef && pValue && pDef->text() == pValue->text();
    SetValueColor(nRow, bDefault ? kColorDefault : kColorChanged);
}

void ParamsDataPage::HandleEditorReply(const STU_PARAM_CTL& stuParam, const QByteArray& baCmdData)
{
    ParamesEditor* pEditor = m_pEditor.data();
    if (!pEditor || stuParam.pParams != static_cast<void*>(pEditor) || baCmdData.size() < 2)
        return;
    const int nMode = ServoManageCtl::GetInstance()->GetCommMode();
    const bool bSerial = nMode == COMM_MODBUS;
    if (!bSerial && nMode != COMM_CANBUS)
        return;
    const int nRow = stuParam.nItem;
    const int nFunc = ByteAt(baCmdData, 1);
    const int nCount = qint8(ByteAt(baCmdData, 2));
    bool bValid = false;
    if (bSerial)
        bValid = nFunc == FUNC_READ ? nCount >= 0 && ReplyCrcMatches(baCmdData, nCount + 3)
                                    : ReplyCrcMatches(baCmdData, 6);
    else
        bValid = ByteAt(baCmdData, 6) == 0 && ByteAt(baCmdData, 7) == 0;

    QString strRaw;
    QString strMsg;
    if (nFunc == FUNC_READ) {
        strRaw = DecodeReadValue(stuParam.strType, baCmdData.mid(3, qMax(0, nCount)));
        strMsg = bValid ? QStringLiteral("读数据成功！") : QStringLiteral("读数据失败！");
    } else if (nFunc == FUNC_WRITE_ONE) {
        strRaw = DecodeWriteEcho(stuParam.strType, baCmdData.mid(4, 2));
        strMsg = bValid ? QStringLiteral("写数据成功！") : QStringLiteral("写数据失败！");
    } else if ((nFunc == FUNC_WRITE_TWO && bSerial) || (nFunc != FUNC_WRITE_TWO && !bSerial)) {
        // The echo of a 32-bit write carries no value: show what was written.
        strRaw = m_strLastWrite;
        strMsg = bValid ? QStringLiteral("写数据成功！") : QStringLiteral("写数据失败！");
    } else {
        return;
    }
    if (bValid) {
        QString strText;
        const bool bOption = OnUpdateParamsData(nRow, strRaw, strText);
        pEditor->ShowValue(bOption ? strRaw : strText);
    }
    emit sigUpdateMsg(
        QStringLiteral("参数编号:") + m_listParams.at(nRow).strId + QLatin1Char(' ') + strMsg);
}

bool ParamsDataPage::OnUpdateParamsData(int nItem, const QString& strValue, QString& strText)
{
    if (nItem < 0 || nItem >= m_listParams.size())
        return false;
    STU_SERVO_PARAMS& stuParam = m_listParams[nItem];
    m_listRawRead[nItem] = strValue;
    QString strShown;
    if (stuParam.bOption) {
        const QList<STU_PARAM_OPTION> listOptions = GetParamOptions(nItem);
        if (listOptions.isEmpty()) {
            strShown = strValue;
        } else {
            const int nValue = strValue.toInt();
            for (const STU_PARAM_OPTION& stuOption : listOptions) {
                if (stuOption.nVal == nValue)
                    strShown = stuOption.strName;
            }
        }
    } else if (stuParam.strType == QLatin1String("H16")) {
        strShown = strValue;
        stuParam.strValue = strShown;
    } else {
        strShown = RawToDisplay(strValue, stuParam.strType, stuParam.strCoef);
        stuParam.strValue = strShown;
    }
    strText = strShown;
    if (QStandardItem* pItem = m_pModel->item(nItem, COL_VALUE))
        pItem->setText(strShown);
    return stuParam.bOption;
}

void ParamsDataPage::OnReadParamsData(void* params)
{
    const int nRow = ui->tabView_Data->currentIndex().row();
    if (nRow < 0 || nRow >= m_listParams.size())
        return;
    m_pEditor = static_cast<ParamesEditor*>(params);
    QueueRequest(nRow, params, IsType32(m_listParams.at(nRow).strType) ? 2 : 1, FUNC_READ);
}

void ParamsDataPage::OnModifyParamsData(void* params, int nValue)
{
    const int nRow = ui->tabView_Data->currentIndex().row();
    if (nRow < 0 || nRow >= m_listParams.size())
        return;
    auto* pEditor = static_cast<ParamesEditor*>(params);
    m_pEditor = pEditor;
    const STU_SERVO_PARAMS stuParam = m_listParams.at(nRow);
    const bool b32 = IsType32(stuParam.strType);
    m_strLastWrite = stuParam.strType == QLatin1String("U32") ? QString::number(quint32(nValue))
                                                              : QString::number(nValue);
    QueueRequest(nRow, params, nValue, b32 ? FUNC_WRITE_TWO : FUNC_WRITE_ONE);
    emit sigAddSigalModfyData(stuParam, pEditor ? pEditor->GetPreviewText() : QString());
}

void ParamsDataPage::on_tabView_Data_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= m_listParams.size())
        return;
    const STU_SERVO_PARAMS stuParam = m_listParams.at(index.row());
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
    pEditor->show();
    m_pEditor = nullptr;
    m_pLastEditor = pEditor;
}

void ParamsDataPage::on_tabView_Data_customContextMenuRequested(const QPoint& pos)
{
    if (m_pMenu->actions().isEmpty())
        return;
    m_pMenu->exec(ui->tabView_Data->viewport()->mapToGlobal(pos));
}

void ParamsDataPage::WriteRow(QTextStream& stream, int nRow)
{
    const STU_SERVO_PARAMS& stuParam = m_listParams.at(nRow);
    const auto text = [&](int nCol) {
        const QStandardItem* pItem = m_pModel->item(nRow, nCol);
        return pItem ? pItem->text() : QString();
    };
    stream << FormatParamLine(
        { text(COL_ID), text(COL_NAME), stuParam.strAddr, text(COL_TYPE), text(COL_MIN),
            text(COL_MAX), stuParam.strCoef, stuParam.strUnit, text(COL_VALUE), stuParam.strDef })
           << '\n';
}

void ParamsDataPage::WriteAllRows(QTextStream& stream)
{
    for (int nRow = 0; nRow < m_listParams.size(); ++nRow)
        WriteRow(stream, nRow);
}

void ParamsDataPage::WriteCheckedRows(QTextStream& stream)
{
    for (int nRow = 0; nRow < m_listParams.size(); ++nRow) {
        const QStandardItem* pId = m_pModel->item(nRow, COL_ID);
        if (pId && pId->checkState() == Qt::Checked)
            WriteRow(stream, nRow);
    }
}

int ParamsDataPage::VerifyDownload(const QStringList& listLines, int nIndex, int nPages, int nCarry)
{
    QList<QStringList> listSplit;
    listSplit.reserve(listLines.size());
    for (const QString& strLine : listLines)
        listSplit.append(SplitParamLine(strLine));
    m_nVerified = nCarry;
    m_nVerifyChecked = 0;
    for (int nRow = 0; nRow < m_listParams.size(); ++nRow) {
        const QList<STU_PARAM_OPTION> listOptions = GetParamOptions(nRow);
        ++m_nVerifyChecked;
        for (const QStringList& listFields : qAsConst(listSplit)) {
            if (ReadBackMatches(
                    m_listParams.at(nRow), listOptions, m_listRawRead.at(nRow), listFields)) {
                ++m_nVerified;
                break;
            }
        }
    }
    return nIndex + 1 < nPages ? m_nVerified : 0;
}
