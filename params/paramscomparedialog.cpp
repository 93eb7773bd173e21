/*
 * Shows a comparison that its owner works out. The Compare button emits sigCompare, and the owner
 * answers with ShowResult. ShowResult keeps copies of the result and model, and the tables, a
 * language change, the exports and the download all work from these copies. Rows that differ carry
 * a tick. Download confirms the ticked rows and then emits their file lines through sigDownload.
 * CSV and PDF exports go through SaveExport, and m_fnAskFile, when set, replaces the file dialogs.
 */
#include "paramscomparedialog.h"
#include "readonlyitem.h"

#include "filedialogs.h"
#include "savefile.h"
#include "ui_paramscomparedialog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextDocument>

namespace {

// Background of a row that differs.
const QColor kColorDifferent(255, 236, 179);
// Text colour of a drive value that was not read.
const QColor kColorFailed(255, 0, 0);

// A read-only table that selects one whole row at a time, with no row numbers.
void SetUpTable(QTableView* pView, QStandardItemModel* pModel)
{
    pView->setModel(pModel);
    pView->horizontalHeader()->setStretchLastSection(true);
    pView->horizontalHeader()->setFixedHeight(30);
    pView->verticalHeader()->setDefaultSectionSize(25);
    pView->verticalHeader()->hide();
    pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pView->setSelectionMode(QAbstractItemView::SingleSelection);
    pView->setWordWrap(false);
}

} // namespace

ParamsCompareDialog::ParamsCompareDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::ParamsCompareDialog)
{
    ui->setupUi(this);
    // This window does not count as the last open window for quitting the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    m_pModel = new QStandardItemModel(0, COL_COUNT, this);
    m_pApartModel = new QStandardItemModel(0, 4, this);
    SetApartHeaders();
    SetUpTable(ui->tabView_Compare, m_pModel);
    SetUpTable(ui->tabView_Apart, m_pApartModel);
    ui->tabView_Apart->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    // The set-aside box and the buttons stay hidden or disabled until a result arrives.
    ui->groupBox_Apart->hide();
    ui->pushBtn_Download->setEnabled(false);
    ui->pushBtn_ExportCsv->setEnabled(false);
    ui->pushBtn_ExportPdf->setEnabled(false);
    // The tick of a row that is no difference means nothing: only differences get one.
    connect(m_pModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* pItem) {
        // Only the ID column carries a tick, so only its changes can change which rows are ticked.
        if (pItem->column() == COL_ID)
            ui->pushBtn_Download->setEnabled(!TickedRows().isEmpty());
    });
    // Clear shows an empty table with its headers, then marks that no result is held.
    Clear();
}

void ParamsCompareDialog::SetApartHeaders()
{
    m_pApartModel->setHorizontalHeaderLabels({ tr("行号"), tr("ID"), tr("名称"), tr("原因") });
}

void ParamsCompareDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The form's texts come back as designed; the file chosen and the
        // comparison shown stay, its texts in the new language.
        const QString strFile = ui->lineEdit_File->text();
        ui->retranslateUi(this);
        ui->lineEdit_File->setText(strFile);
        SetApartHeaders();
        if (m_bHasResult) {
            // ShowResult ticks every differing row again, so the rows the user unticked are noted
            // first and unticked once more afterwards. Row order does not change, so the row
            // indices still match.
            QList<int> listUnticked;
            for (int nRow = 0; nRow < m_pModel->rowCount(); ++nRow) {
                const QStandardItem* pId = m_pModel->item(nRow, COL_ID);
                if (pId && pId->isCheckable() && pId->checkState() != Qt::Checked)
                    listUnticked.append(nRow);
            }
            // Copies are passed in so that the arguments do not refer to the members that
            // ShowResult overwrites.
            STU_COMPARE_RESULT stuResult = m_stuResult;
            RetextCompareResult(stuResult, m_stuModel);
            const STU_PARAM_MODEL stuModel = m_stuModel;
            ShowResult(stuResult, stuModel, m_bDefaults);
            for (int nRow : qAsConst(listUnticked))
                m_pModel->item(nRow, COL_ID)->setCheckState(Qt::Unchecked);
        } else {
            // An empty result brings the table headers into the new language, and the flag then
            // says again that no result is held.
            ShowResult({}, {}, m_bDefaults);
            m_bHasResult = false;
        }
    }
    QDialog::changeEvent(event);
}

void ParamsCompareDialog::Clear()
{
    ShowResult({}, {}, m_bDefaults);
    m_bHasResult = false;
    ui->label_Summary->clear();
    SetBusy(false);
}

ParamsCompareDialog::~ParamsCompareDialog()
{
    delete ui;
}

bool ParamsCompareDialog::IsAgainstDefaults() const
{
    // Index 0 of the source box is the file and index 1 is the defaults.
    return ui->comboBox_Source->currentIndex() == 1;
}

QString ParamsCompareDialog::FilePath() const
{
    return ui->lineEdit_File->text();
}

void ParamsCompareDialog::SetFilePath(const QString& strPath)
{
    // Giving a path also switches the source to the file.
    ui->comboBox_Source->setCurrentIndex(0);
    ui->lineEdit_File->setText(strPath);
}

void ParamsCompareDialog::SetBusy(bool bBusy)
{
    ui->pushBtn_Compare->setEnabled(!bBusy);
    // The file chooser is enabled only for the file source.
    ui->pushBtn_ChooseFile->setEnabled(!bBusy && !IsAgainstDefaults());
    ui->comboBox_Source->setEnabled(!bBusy);
    ui->pushBtn_Download->setEnabled(!bBusy && !TickedRows().isEmpty());
}

QString ParamsCompareDialog::AskFile(bool bSave, const QString& strSuffix)
{
    // When set, m_fnAskFile replaces the file dialogs.
    if (m_fnAskFile)
        return m_fnAskFile(bSave, strSuffix);
    const QString strFilter
        = strSuffix == QLatin1String("pdf") ? tr("PDF 文件 (*.pdf)") : tr("数据文件 (*.csv)");
    if (bSave)
        return ChooseFileToSave(this, tr("选择要保存的文件"),
            QCoreApplication::applicationDirPath(), strFilter, strSuffix);
    return ChooseFileToOpen(
        this, tr("选择要打开的文件"), QCoreApplication::applicationDirPath(), strFilter);
}

QString ParamsCompareDialog::RefTitle() const
{
    return m_bDefaults ? tr("默认值") : tr("文件值");
}

void ParamsCompareDialog::on_comboBox_Source_currentIndexChanged(int nIndex)
{
    const bool bFile = nIndex == 0;
    ui->lineEdit_File->setEnabled(bFile);
    ui->pushBtn_ChooseFile->setEnabled(bFile);
}

void ParamsCompareDialog::on_pushBtn_ChooseFile_clicked()
{
    const QString strPath = AskFile(false, QStringLiteral("csv"));
    if (!strPath.isEmpty())
        ui->lineEdit_File->setText(strPath);
}

void ParamsCompareDialog::on_pushBtn_Compare_clicked()
{
    // With the file source and no path, the user is asked for one, and nothing is compared if none
    // is chosen.
    if (!IsAgainstDefaults() && FilePath().isEmpty())
        on_pushBtn_ChooseFile_clicked();
    if (!IsAgainstDefaults() && FilePath().isEmpty())
        return;
    emit sigCompare();
}

void ParamsCompareDialog::ShowResult(
    const STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel, bool bDefaults)
{
    m_stuResult = stuResult;
    m_stuModel = stuModel;
    m_bDefaults = bDefaults;
    m_bHasResult = true;
    // clear() also removes the header labels, so they are set again, with the reference column
    // titled by RefTitle.
    m_pModel->clear();
    m_pModel->setHorizontalHeaderLabels(
        { tr("ID"), tr("名称"), tr("驱动器值"), RefTitle(), tr("单位"), tr("结果") });
    // Table rows follow listRows one to one, and TickedRows and the download rely on a table row's
    // index being its row in listRows.
    for (const STU_COMPARE_ROW& stuRow : qAsConst(m_stuResult.listRows)) {
        const STU_SERVO_PARAMS& stuParam = m_stuModel.listParams.at(stuRow.nParam);
        const bool bDifferent = stuRow.eState == CompareState::Different;
        const bool bUnknown = stuRow.eState == CompareState::Unknown;
        QList<QStandardItem*> listItems { NewReadOnlyItem(stuParam.strId),
            NewReadOnlyItem(ParamNameText(stuParam)),
            NewReadOnlyItem(bUnknown ? tr("读取失败") : stuRow.strDriveShown),
            NewReadOnlyItem(stuRow.strRefShown), NewReadOnlyItem(ParamUnitText(stuParam)),
            NewReadOnlyItem(CompareStateText(stuRow.eState)) };
        // Only differing rows can be ticked, and they start ticked.
        if (bDifferent) {
            listItems.first()->setFlags(listItems.first()->flags() | Qt::ItemIsUserCheckable);
            listItems.first()->setCheckState(Qt::Checked);
            for (QStandardItem* pItem : listItems)
                pItem->setBackground(kColorDifferent);
        } else if (bUnknown) {
            listItems.at(COL_DRIVE)->setForeground(kColorFailed);
            listItems.at(COL_STATE)->setForeground(kColorFailed);
        }
        m_pModel->appendRow(listItems);
    }
    m_pApartModel->setRowCount(0);
    for (const STU_COMPARE_LINE_APART& stuApart : qAsConst(m_stuResult.listApart))
        m_pApartModel->appendRow(
            { NewReadOnlyItem(stuApart.nLine > 0 ? QString::number(stuApart.nLine) : QString()),
                NewReadOnlyItem(stuApart.strId), NewReadOnlyItem(stuApart.strName),
                NewReadOnlyItem(stuApart.strWhy) });
    ui->groupBox_Apart->setTitle(bDefaults
            ? tr("无法对比的参数（%1）").arg(m_stuResult.nApart)
            : tr("文件中无法对比的行（%1）").arg(m_stuResult.nApart));
    ui->groupBox_Apart->setVisible(m_stuResult.nApart > 0);
    ui->label_Summary->setText(SummaryText());
    ShowRows();
    // The values and the name as wide as their texts, each at least a usable width.
    ui->tabView_Compare->resizeColumnsToContents();
    // Every column before the result column fits its text plus 16, with at least 220 for the name
    // and 100 for the others. For example, a value column 150 wide becomes 166, and one 60 wide
    // becomes 100.
    for (int nCol = 0; nCol < COL_STATE; ++nCol)
        ui->tabView_Compare->setColumnWidth(
            nCol, qMax(nCol == COL_NAME ? 220 : 100, ui->tabView_Compare->columnWidth(nCol) + 16));
    // The reason takes the room left.
    for (int nCol = 0; nCol < 3; ++nCol)
        ui->tabView_Apart->resizeColumnToContents(nCol);
    // Export is possible when anything was compared or set aside, even with no differences.
    ui->pushBtn_Download->setEnabled(!TickedRows().isEmpty());
    const bool bAny = !m_stuResult.listRows.isEmpty() || m_stuResult.nApart > 0;
    ui->pushBtn_ExportCsv->setEnabled(bAny);
    ui->pushBtn_ExportPdf->setEnabled(bAny);
}

QString ParamsCompareDialog::SummaryText() const
{
    // Each part after the first two counts is added only when its count is above zero.
    if (!m_bHasResult)
        return QString();
    QString strText
        = tr("不同 %1 项，相同 %2 项").arg(m_stuResult.nDifferent).arg(m_stuResult.nEqual);
    if (m_stuResult.nUnknown > 0)
        strText += tr("，读取失败（未知）%1 项").arg(m_stuResult.nUnknown);
    if (m_stuResult.nApart > 0)
        strText += m_bDefaults ? tr("，%1 个参数无法对比").arg(m_stuResult.nApart)
                               : tr("，文件中 %1 行无法对比").arg(m_stuResult.nApart);
    if (m_stuResult.nNotInFile > 0)
        strText += tr("，%1 个参数文件中没有").arg(m_stuResult.nNotInFile);
    return strText;
}

void ParamsCompareDialog::ShowRows()
{
    // Unless "show all" is ticked, only the rows that differ are visible.
    const bool bAll = ui->checkBox_ShowAll->isChecked();
    for (int nRow = 0; nRow < m_stuResult.listRows.size(); ++nRow)
        ui->tabView_Compare->setRowHidden(
            nRow, !bAll && m_stuResult.listRows.at(nRow).eState != CompareState::Different);
}

void ParamsCompareDialog::on_checkBox_ShowAll_toggled(bool)
{
    ShowRows();
}

QList<int> ParamsCompareDialog::TickedRows() const
{
    QList<int> listRows;
    // Bounded by both the table and the result, so a stale row never indexes past listRows.
    for (int nRow = 0; nRow < m_pModel->rowCount() && nRow < m_stuResult.listRows.size(); ++nRow) {
        const QStandardItem* pId = m_pModel->item(nRow, COL_ID);
        if (pId && pId->isCheckable() && pId->checkState() == Qt::Checked)
            listRows.append(nRow);
    }
    return listRows;
}

void ParamsCompareDialog::on_pushBtn_Download_clicked()
{
    const QList<int> listTicked = TickedRows();
    if (listTicked.isEmpty()) {
        QMessageBox::warning(this, tr("提示"), tr("没有勾选要下载的参数!"));
        return;
    }
    QStringList listLines;
    QStringList listShown;
    for (int nRow : listTicked) {
        const STU_COMPARE_ROW& stuRow = m_stuResult.listRows.at(nRow);
        const STU_SERVO_PARAMS& stuParam = m_stuModel.listParams.at(stuRow.nParam);
        listLines.append(stuRow.strLine);
        // At most kMaxListedFaults rows are spelled out; CappedListText is given the full count
        // for the rest.
        if (listShown.size() < kMaxListedFaults)
            listShown.append(tr("%1 %2：%3 → %4")
                                 .arg(stuParam.strId, ParamNameText(stuParam), stuRow.strDriveShown,
                                     stuRow.strRefShown));
    }
    QMessageBox box(QMessageBox::Question, tr("提示"),
        CappedListText(tr("将修改驱动器中 %1 个参数的值：").arg(listLines.size()), listShown,
            listLines.size()),
        QMessageBox::NoButton, this);
    QPushButton* pYes = box.addButton(tr("下载"), QMessageBox::AcceptRole);
    box.addButton(tr("取消"), QMessageBox::RejectRole);
    box.exec();
    // Only the Download button goes on; Cancel, Escape or closing the box stops here.
    if (box.clickedButton() != pYes)
        return;
    // The lines go out in table order, each the file line, or the line made from a default.
    emit sigDownload(listLines);
}

void ParamsCompareDialog::SaveExport(
    const QString& strSuffix, const std::function<QByteArray()>& fnContent)
{
    // The content is built only after a path is chosen, and a failed save shows its reason.
    const QString strPath = AskFile(true, strSuffix);
    if (strPath.isEmpty())
        return;
    QString strError;
    if (!SaveFileAtomically(strPath, fnContent(), strError))
        QMessageBox::warning(this, tr("error"), tr("文件未保存：%1").arg(strError));
}

void ParamsCompareDialog::on_pushBtn_ExportCsv_clicked()
{
    SaveExport(
        QStringLiteral("csv"), [this] { return CompareCsv(m_stuResult, m_stuModel, RefTitle()); });
}

void ParamsCompareDialog::on_pushBtn_ExportPdf_clicked()
{
    SaveExport(QStringLiteral("pdf"), [this] { return ComparePdf(); });
}

QByteArray ParamsCompareDialog::ComparePdf() const
{
    // The file's name, not its full path, goes into the heading.
    const QString strHeading = m_bDefaults
        ? tr("参数对比：驱动器与默认值")
        : tr("参数对比：驱动器与 %1").arg(QFileInfo(FilePath()).fileName());
    QByteArray baPdf;
    {
        QBuffer buffer(&baPdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(strHeading);
        writer.setCreator(QStringLiteral("TalvorTool"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        QTextDocument doc;
        doc.setDefaultFont(font());
        // The printed heading adds the current date and time, while the PDF title has only the
        // comparison.
        doc.setHtml(CompareHtml(m_stuResult, m_stuModel, RefTitle(),
            strHeading
                + tr("（%1）").arg(
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")))));
        doc.print(&writer);
    }
    return baPdf;
}

void ParamsCompareDialog::on_pushBtn_Close_clicked()
{
    close();
}
