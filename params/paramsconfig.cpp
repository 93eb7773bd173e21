/*
 * Shows the drive's parameters as one tab per group and runs whole passes over them: reading every
 * value, saving them to a csv file, downloading a file's lines into the drive, and comparing drive
 * values with a file or the defaults. A pass starts in RunBulkReads, which asks every group page
 * to read; pages report through OnUpdateParam, and once every page index is in m_setFinished,
 * EndBulkPass sums up and hands over to whichever follow-up flag is set: a pending save, a
 * download read-back check (maybe followed by a comparison), or a pending comparison. File
 * reading, line checking and comparing run on a worker thread through RunInBackground, which
 * blocks its caller in a local event loop while the window keeps painting. LoadParamsSection
 * rebuilds the pages and bumps m_nSectionGeneration, so work begun on the old pages can notice
 * that they are gone.
 */
#include "paramsconfig.h"

#include "filedialogs.h"
#include "paramscomparedialog.h"
#include "paramsdatapage.h"
#include "paramsgroupmodel.h"
#include "savefile.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "ui_paramsconfig.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {

// The same 10-point font is applied to the buttons, the tip label, the progress bar and the tab
// bar, whatever the form set for them.
QFont StandardFont()
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setPointSize(10);
    return font;
}

} // namespace

// STU_SERVO_PARAMS is registered by name, which queued signal connections need in order to carry
// the type; the tabs are built from the data section before the window is first shown.
ParamsConfig::ParamsConfig(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ParamsConfig)
{
    qRegisterMetaType<STU_SERVO_PARAMS>("STU_SERVO_PARAMS");
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/other/image/param_page.png")));
    // This window does not count toward quitting the application when the last window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    for (QPushButton* pButton : findChildren<QPushButton*>()) {
        pButton->setFont(StandardFont());
        pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Every push button of the form gets the same fixed 120 by 30 size.
        pButton->setFixedSize(120, 30);
    }
    ui->label_Tip->setFont(StandardFont());
    ui->progressBar->setFont(StandardFont());
    LoadParamsSection();
    m_bBulkMode = false;
}

ParamsConfig::~ParamsConfig()
{
    delete ui;
}

// Takes the widest group page content, adds the window's left and right margins plus 12 pixels on
// each side for the tab frame, and caps the sum at nLimit; e.g. a widest page of 800 with margins
// 9 and 9 gives 842, returned as is for nLimit 1000 and as 700 for nLimit 700.
int ParamsConfig::PreferredWidth(int nLimit) const
{
    int nPage = 0;
    for (const ParamsDataPage* pPage : m_listPages)
        nPage = qMax(nPage, pPage->ContentWidth());
    // The window's and the tab widget's margins and frames around a page.
    const QMargins margins = layout()->contentsMargins();
    const int nChrome = margins.left() + margins.right() + 2 * 12;
    return qMin(nLimit, nPage + nChrome);
}

int ParamsConfig::GetGroupPageCount() const
{
    return m_listPages.size();
}

ParamsDataPage* ParamsConfig::GetGroupPage(int nIndex) const
{
    // QList::value gives nullptr for an index out of range, so callers get null rather than a
    // crash.
    return m_listPages.value(nIndex);
}

// Null for an index that has no group page; the modified-parameters page is not in m_listPages, so
// no index reaches it here.
const ParamsGroupModel* ParamsConfig::GetGroupModel(int nIndex) const
{
    const ParamsDataPage* pPage = m_listPages.value(nIndex);
    return pPage ? &pPage->Model() : nullptr;
}

// Rebuilds every tab from the PARAMS section and resets all pass, save, download and comparison
// state, because that state refers to rows of the old pages.
void ParamsConfig::LoadParamsSection()
{
    while (ui->tabWidget->count() > 0) {
        QWidget* pPage = ui->tabWidget->widget(0);
        ui->tabWidget->removeTab(0);
        // deleteLater leaves the actual deletion to the event loop instead of deleting the page
        // inside this call.
        pPage->deleteLater();
    }
    m_listPages.clear();
    m_listGroupNames.clear();
    m_pModifiedPage = nullptr;
    // Whatever ran over the old pages is over with them.
    m_bBulkMode = false;
    m_bDownloadCheck = false;
    m_bTickedOnly = false;
    m_setFinished.clear();
    m_nTotal = -1;
    m_nAccumulated = 0;
    // The rows a pending save would have written are gone: its file stays as it was.
    m_bSavePending = false;
    m_bComparePending = false;
    m_bCompareDownload = false;
    if (m_pCompare)
        m_pCompare->Clear();
    // DownloadLines compares this number before and after its background check, so pages rebuilt
    // meanwhile make it write nothing.
    ++m_nSectionGeneration;

    QDomElement params;
    // Without a readable PARAMS section the window keeps no tab at all, not even the
    // modified-parameters page, and the group count stays zero.
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("PARAMS"), params) != 0)
        return;
    const QList<STU_PARAM_GROUP> listGroups = ReadParamsSection(params);
    int nGroup = 0;
    for (const STU_PARAM_GROUP& stuGroup : listGroups) {
        auto* pPage = new ParamsDataPage(this);
        connect(pPage, &ParamsDataPage::sigUpdateMsg, this, &ParamsConfig::OnUpdateStateMsg);
        // Queued: a page's progress reports are handled from the event loop after the call that
        // caused them has returned, e.g. after RunBulkReads has asked every page.
        connect(pPage, &ParamsDataPage::sigUpdateParam, this, &ParamsConfig::OnUpdateParam,
            Qt::QueuedConnection);
        connect(pPage, &ParamsDataPage::sigAddSigalModfyData, this,
            &ParamsConfig::onAppenSigleModifyData);
        // Only rows flagged bOption get a list of choices; j is the row index into both listParams
        // and listOptions.
        for (int j = 0; j < stuGroup.listParams.size(); ++j) {
            if (stuGroup.listParams.at(j).bOption)
                pPage->SetParamOptions(j, stuGroup.listOptions.at(j));
        }
        // nGroup counts the pages added so far, so it matches the page's place in m_listPages as
        // well as its tab index.
        pPage->SetGroupParams(nGroup, stuGroup.listParams);
        ui->tabWidget->addTab(pPage, GroupTitle(stuGroup));
        m_listPages.append(pPage);
        // Only the two names are kept, enough for RetitleTabs to rebuild the titles after a
        // language change.
        STU_PARAM_GROUP stuNames;
        stuNames.strName = stuGroup.strName;
        stuNames.strNameEn = stuGroup.strNameEn;
        m_listGroupNames.append(stuNames);
        ui->tabWidget->setFont(StandardFont());
        ++nGroup;
    }
    // The modified-parameters page is always the last tab and stays out of m_listPages, so passes,
    // saves and comparisons leave it out.
    m_pModifiedPage = new ParamsDataPage(this);
    m_pModifiedPage->SetModifiedPage(true);
    ui->tabWidget->addTab(m_pModifiedPage, tr("改动过的参数"));
}

// Finds each tab by its page pointer, not by position, and sets the group's title in the current
// language.
void ParamsConfig::RetitleTabs()
{
    for (int i = 0; i < m_listPages.size() && i < m_listGroupNames.size(); ++i)
        ui->tabWidget->setTabText(
            ui->tabWidget->indexOf(m_listPages.at(i)), GroupTitle(m_listGroupNames.at(i)));
    if (m_pModifiedPage)
        ui->tabWidget->setTabText(ui->tabWidget->indexOf(m_pModifiedPage), tr("改动过的参数"));
}

void ParamsConfig::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The chosen file's path is the user's, not the form's.
        const QString strChosen = ui->textEdit->toPlainText();
        ui->retranslateUi(this);
        ui->textEdit->setPlainText(strChosen);
        // Group tab titles are set in code rather than by the form, so retranslateUi leaves them
        // as they were and they are redone here.
        RetitleTabs();
    }
    QWidget::changeEvent(event);
}

// True while any group model is still updating; with no group pages it is false.
bool ParamsConfig::AnyGroupBusy() const
{
    for (int i = 0; i < GetGroupPageCount(); ++i) {
        if (GetGroupModel(i)->IsUpdating())
            return true;
    }
    return false;
}

// An asker set from outside replaces the dialogs; otherwise a csv save or open dialog opens in the
// application's folder, the save dialog being given csv as its suffix.
QString ParamsConfig::AskFile(bool bSave)
{
    if (m_fnAskFile)
        return m_fnAskFile(bSave);
    const QString strFilter = tr("数据文件 (*.csv)");
    if (bSave)
        return ChooseFileToSave(this, tr("选择要保存的文件"),
            QCoreApplication::applicationDirPath(), strFilter, QStringLiteral("csv"));
    return ChooseFileToOpen(
        this, tr("选择要打开的文件"), QCoreApplication::applicationDirPath(), strFilter);
}

// A plain warning box when there is no detail; otherwise the detail is shown as the box's
// informative text below the message.
void ParamsConfig::Warn(const QString& strTitle, const QString& strText, const QString& strDetail)
{
    if (strDetail.isEmpty()) {
        QMessageBox::warning(this, strTitle, strText);
        return;
    }
    QMessageBox box(QMessageBox::Warning, strTitle, strText, QMessageBox::Ok, this);
    box.setInformativeText(strDetail);
    box.exec();
}

// Runs fnWork on a new thread and blocks here in a local event loop until it ends, so the caller
// goes on with the work's results while timers and painting still run. fnWork reports progress
// from 0 to 1000 in nProgress, copied into the bar every 50 ms. frameMenu is disabled and
// m_bFileWork set meanwhile, which the busy checks use to refuse new work.
void ParamsConfig::RunInBackground(
    const QString& strTip, const std::function<void(std::atomic<int>&)>& fnWork)
{
    // Files of any size: the window keeps answering and shows how far the work is.
    m_bFileWork = true;
    ui->frameMenu->setEnabled(false);
    ui->label_Tip->setText(strTip);
    ui->progressBar->setRange(0, 1000);
    ui->progressBar->setValue(0);
    std::atomic<int> nProgress { 0 };
    // The unique_ptr deletes the QThread when this function returns, which is after wait below has
    // made sure it stopped.
    std::unique_ptr<QThread> pThread(QThread::create([&] { fnWork(nProgress); }));
    QEventLoop loop;
    // Queued: the quit arrives as an event in this thread, so a thread that finishes before
    // loop.exec starts still ends the loop once it runs.
    connect(pThread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer timer;
    connect(&timer, &QTimer::timeout, this,
        [&] { ui->progressBar->setValue(nProgress.load(std::memory_order_relaxed)); });
    timer.start(50);
    pThread->start();
    loop.exec();
    // Also when the application quits meanwhile: the work uses this frame's data.
    pThread->wait();
    timer.stop();
    // The bar is set full at the end, since the last timer tick may have shown less.
    ui->progressBar->setValue(1000);
    ui->frameMenu->setEnabled(true);
    m_bFileWork = false;
}

// Runs at most once, and only with the link open; a call while the drive is closed does nothing
// and leaves the first read to a later call.
void ParamsConfig::InitialReadAll()
{
    if (m_bInitialRead || !ServoManageCtl::GetInstance()->IsServoOpen())
        return;
    if (GetGroupPageCount() > 0)
        RunBulkReads(false);
    m_bInitialRead = true;
}

void ParamsConfig::on_pushBtn_UpdateAll_clicked()
{
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        ui->label_Tip->setText(tr("设备未打开！"));
        return;
    }
    // Refused while a pass, a single page's read or background file work is running.
    if (m_bBulkMode || AnyGroupBusy() || m_bFileWork) {
        Warn(tr("error"), tr("正在更新数据请等待!"));
        return;
    }
    // One pass over every group, summed up at its end like the first read.
    emit OnUpdateAll();
    RunBulkReads(false, tr("正在更新请等待..."));
}

// Starts one pass by asking each group page to read all its rows. A page that starts nothing is
// marked finished at once; the others are marked by their final report in OnUpdateParam. With
// bStopAtFailure, every page after the first one that starts nothing is not asked and counts as
// finished; e.g. with 4 pages and page 1 starting nothing, pages 1 to 3 are finished and only page
// 0 reads.
void ParamsConfig::RunBulkReads(bool bStopAtFailure, const QString& strStartTip)
{
    m_strStartTip = strStartTip.isEmpty() ? tr("写入数据中....") : strStartTip;
    m_bBulkMode = true;
    m_nTotal = -1;
    m_nAccumulated = 0;
    m_setFinished.clear();
    const int nPages = GetGroupPageCount();
    bool bStopped = false;
    for (int i = 0; i < nPages; ++i) {
        // A page that reads nothing in this pass is done with it.
        if (bStopped || !GetGroupPage(i)->OnMenuUpdateAllParams(false)) {
            m_setFinished.insert(i);
            bStopped = bStopped || bStopAtFailure;
        }
    }
    // When no page started a read, or there are no pages, no report will ever come, so the pass is
    // ended here directly.
    if (m_setFinished.size() >= nPages)
        EndBulkPass();
}

// Outside a pass a report belongs to one page's own read and is measured against that page's row
// count: state 0 resets the bar, 1 moves it, 2 shows totals; e.g. 50 rows and a final count of 47
// show 47 updated and 3 failed.
void ParamsConfig::OnUpdateParam(int nItem, int nState, int nCount)
{
    if (!m_bBulkMode) {
        // A group page's number is its tab index.
        const ParamsGroupModel* pModel = GetGroupModel(nItem);
        if (!pModel)
            return;
        const int nRows = pModel->Count();
        if (nState == 0) {
            ui->progressBar->setMaximum(nRows);
            ui->progressBar->setValue(0);
            ui->label_Tip->setText(tr("正在更新请等待..."));
        } else if (nState == 1) {
            ui->progressBar->setValue(nCount);
        } else if (nState == 2) {
            ui->progressBar->setValue(nCount);
            ui->label_Tip->setText(
                tr("总共 %1 条,更新 %2 失败 %3").arg(nRows).arg(nCount).arg(nRows - nCount));
        }
        return;
    }
    // Only the first start report of a pass sizes the bar: m_nTotal stays -1 until then and
    // becomes the sum of all groups' row counts, so later pages' start reports are ignored.
    if (nState == 0) {
        if (m_nTotal >= 0)
            return;
        m_nTotal = 0;
        for (int i = 0; i < GetGroupPageCount(); ++i)
            m_nTotal += GetGroupModel(i)->Count();
        ui->progressBar->setMaximum(m_nTotal);
        ui->progressBar->setValue(0);
        ui->label_Tip->setText(m_strStartTip);
    } else if (nState == 1) {
        ui->label_Tip->setText(tr("读取数据中....."));
        // The page's count so far is added to what finished pages already read; e.g. 120
        // accumulated and 30 in the current page show 150.
        ui->progressBar->setValue(m_nAccumulated + nCount);
    } else if (nState == 2) {
        m_nAccumulated += nCount;
        ui->progressBar->setValue(m_nAccumulated);
        // A set, so each page counts once toward ending the pass.
        m_setFinished.insert(nItem);
        // Every group page must be done, also when the last one had nothing to read.
        if (m_setFinished.size() >= GetGroupPageCount())
            EndBulkPass();
    }
}

// Shows the totals, clears the pass state, then runs one follow-up in this order: a pending save,
// the download read-back check, a pending comparison, or else the plain notice; e.g. 300 rows with
// 295 read show 5 failed.
void ParamsConfig::EndBulkPass()
{
    // When no page sent a start report m_nTotal is still -1 and counts as 0.
    const int nTotal = qMax(0, m_nTotal);
    const int nFailed = nTotal - m_nAccumulated;
    ui->label_Tip->setText(
        tr("总共 %1 条,更新 %2 失败 %3").arg(nTotal).arg(m_nAccumulated).arg(nFailed));
    // Cleared before the follow-up runs, since FinishSave can start a new pass at once through
    // StartSaveReads.
    m_bBulkMode = false;
    m_nTotal = -1;
    m_nAccumulated = 0;
    m_setFinished.clear();
    if (m_bSavePending) {
        m_bSavePending = false;
        FinishSave(nFailed);
    } else if (m_bDownloadCheck) {
        m_bDownloadCheck = false;
        m_strCheckResult = RunDownloadCheck();
        Warn(tr("提示"), m_strCheckResult);
        // The read-back pass has just read every value: the comparison shows them.
        if (m_bCompareDownload) {
            m_bCompareDownload = false;
            ShowComparison();
        }
    } else if (m_bComparePending) {
        m_bComparePending = false;
        ShowComparison();
    } else {
        ShowPassEnd(nFailed);
    }
}

void ParamsConfig::ShowPassEnd(int nFailed)
{
    Warn(tr("提示"),
        nFailed > 0 ? tr("读取完成，%1 个参数读取失败").arg(nFailed) : tr("读取完成！"));
}

// Lists "id name" for each row the last pass did not read, only among ticked rows when just those
// are saved; an empty list lets the file be written.
QStringList ParamsConfig::UnreadSavedRows() const
{
    QStringList listUnread;
    for (int i = 0; i < GetGroupPageCount(); ++i) {
        const ParamsGroupModel& model = *GetGroupModel(i);
        for (int nRow = 0; nRow < model.Count(); ++nRow) {
            if (m_bTickedOnly && !model.IsTicked(nRow))
                continue;
            if (!model.IsRowRead(nRow)) {
                const STU_SERVO_PARAMS& stuParam = model.Param(nRow);
                listUnread.append(stuParam.strId + QLatin1Char(' ') + ParamNameText(stuParam));
            }
        }
    }
    return listUnread;
}

// m_bTickedOnly is reset on every way out except a retry, which keeps it for the new pass.
void ParamsConfig::FinishSave(int nFailed)
{
    // A row whose read failed would go into the file with the text it showed
    // before, and a later download would write that stale value into the drive.
    const QStringList listUnread = UnreadSavedRows();
    if (!listUnread.isEmpty()) {
        // The box lists at most kMaxListedFaults rows but states the full count.
        QMessageBox box(QMessageBox::Warning, tr("error"),
            CappedListText(tr("%1 个参数本次读取失败，文件未保存：").arg(listUnread.size()),
                listUnread.mid(0, kMaxListedFaults), listUnread.size()),
            QMessageBox::NoButton, this);
        box.setInformativeText(tr("是否重新读取？"));
        QPushButton* pRetry = box.addButton(tr("重新读取"), QMessageBox::AcceptRole);
        box.addButton(tr("取消"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == pRetry) {
            // Link or window may have changed while the box was open.
            if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
                Warn(tr("error"), tr("未开启设备！"));
                m_bTickedOnly = false;
                return;
            }
            // A retry uses the same busy test as StartSave.
            if (!m_bBulkMode && !AnyGroupBusy() && !m_bFileWork) {
                StartSaveReads();
                return;
            }
            Warn(tr("error"), tr("正在更新数据请等待!"));
        }
        m_bTickedOnly = false;
        return;
    }
    QString strError;
    const bool bWritten = WriteParamsFile(strError);
    m_bTickedOnly = false;
    if (!bWritten) {
        Warn(tr("error"), tr("文件未保存：%1").arg(strError), m_strSavePath);
        return;
    }
    ShowPassEnd(nFailed);
}

// Splits each downloaded line once, sums over all group models the lines CountReadBack reports as
// read back, and reports success only when that sum equals the line count; e.g. 40 of 42 gives a
// failure of 40/42.
QString ParamsConfig::RunDownloadCheck()
{
    QList<QStringList> listSplit;
    listSplit.reserve(m_listDownloaded.size());
    for (const QString& strLine : qAsConst(m_listDownloaded))
        listSplit.append(SplitParamLine(strLine));
    int nVerified = 0;
    for (int i = 0; i < GetGroupPageCount(); ++i)
        nVerified += CountReadBack(*GetGroupModel(i), listSplit);
    const int nLines = m_listDownloaded.size();
    if (nVerified == nLines)
        return tr("下载成功 %1/%2").arg(nLines).arg(nLines);
    return tr("下载失败 %1/%2").arg(nVerified).arg(nLines);
}

// Groups are written in tab order into m_strSavePath, with m_bTickedOnly handed to each group's
// rows.
bool ParamsConfig::WriteParamsFile(QString& strError)
{
    // The whole file is made first and then saved in one piece: a full disk
    // leaves the old file as it was.
    const QByteArray baContent = ParamFileContent([this](QTextStream& stream) {
        for (int i = 0; i < GetGroupPageCount(); ++i)
            WriteGroupRows(stream, *GetGroupModel(i), m_bTickedOnly);
    });
    return SaveFileAtomically(m_strSavePath, baContent, strError);
}

// Checks in order: link open, nothing running, a path chosen, the path writable; only then are the
// path and the ticked flag stored and the reads started, so a refused save leaves the earlier
// settings as they were.
void ParamsConfig::StartSave(bool bTickedOnly)
{
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        Warn(tr("error"), tr("未开启设备！"));
        return;
    }
    if (m_bBulkMode || AnyGroupBusy() || m_bFileWork) {
        Warn(tr("error"), tr("正在更新数据请等待!"));
        return;
    }
    const QString strPath = AskFile(true);
    if (strPath.isEmpty())
        return;
    // A file that cannot be written is told now, not after the pass.
    QString strError;
    if (!CanSaveFile(strPath, strError)) {
        Warn(tr("error"), tr("open file failure!"), strError);
        return;
    }
    m_strSavePath = strPath;
    m_bTickedOnly = bTickedOnly;
    StartSaveReads();
}

// A save always waits for a fresh full pass that does not stop at a failure, so every row is
// tried; EndBulkPass then calls FinishSave.
void ParamsConfig::StartSaveReads()
{
    m_bSavePending = true;
    RunBulkReads(false);
}

void ParamsConfig::closeEvent(QCloseEvent* event)
{
    // Closing the window gives up a save still waiting for its reads.
    m_bSavePending = false;
    m_bTickedOnly = false;
    QWidget::closeEvent(event);
}

void ParamsConfig::SaveParamsFile()
{
    StartSave(false);
}

// Checks only for running work, not the link, so a file can be chosen with the drive closed; the
// path is shown before reading, and m_listChosen changes only when reading succeeds.
void ParamsConfig::ChooseParamsFile()
{
    if (AnyGroupBusy() || m_bFileWork) {
        Warn(tr("error"), tr("正在更新数据请等待!"));
        return;
    }
    const QString strPath = AskFile(false);
    if (strPath.isEmpty())
        return;
    ui->textEdit->setPlainText(strPath);
    QStringList listLines;
    if (ReadFileLines(strPath, listLines))
        m_listChosen = listLines;
}

// Reads the lines on the worker thread, clears the tip and warns with the reason when reading
// fails.
bool ParamsConfig::ReadFileLines(const QString& strPath, QStringList& listLines)
{
    QString strError;
    bool bRead = false;
    RunInBackground(tr("正在读取参数文件..."), [&](std::atomic<int>& nProgress) {
        bRead = ReadParamFileLines(strPath, listLines, &strError, &nProgress);
    });
    ui->label_Tip->clear();
    if (!bRead)
        Warn(tr("error"), tr("open file failure!"), strError);
    return bRead;
}

// Gathers every group's parameters and per-row options in tab-then-row order, the order
// ShowComparison uses for drive values, plus the protected registers of the ADJUST section;
// without that section no register is protected.
STU_PARAM_MODEL ParamsConfig::CurrentModel() const
{
    QList<STU_PARAM_GROUP> listGroups;
    for (int i = 0; i < GetGroupPageCount(); ++i) {
        STU_PARAM_GROUP stuGroup;
        const ParamsGroupModel& model = *GetGroupModel(i);
        stuGroup.listParams = model.Params();
        for (int nRow = 0; nRow < model.Count(); ++nRow)
            stuGroup.listOptions.append(model.Options(nRow));
        listGroups.append(stuGroup);
    }
    QSet<quint32> setProtected;
    QDomElement adjust;
    if (ServoDataCtl::GetInstance()->GetSection(QStringLiteral("ADJUST"), adjust) == 0)
        setProtected = ReadProtectedRegisters(adjust);
    return BuildParamModel(listGroups, setProtected);
}

// The link and busy checks shared by the passes, with the matching warning shown when one fails.
bool ParamsConfig::CanStartPass()
{
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        Warn(tr("error"), tr("未开启设备！"));
        return false;
    }
    if (m_bBulkMode || AnyGroupBusy() || m_bFileWork) {
        Warn(tr("error"), tr("正在更新数据请等待!"));
        return false;
    }
    return true;
}

// Sends the lines last read by ChooseParamsFile to the drive through DownloadLines.
void ParamsConfig::ReadParamsFile()
{
    if (!CanStartPass())
        return;
    if (m_listChosen.isEmpty()) {
        Warn(tr("error"), tr("请选择参数!"));
        return;
    }
    DownloadLines(m_listChosen);
}

// Checks every line on the worker thread and refuses all of them on any fault; then, since the
// event loop ran, re-checks the generation, running work and the link; refuses the whole download
// if any value cannot travel over the link; then queues one write per line, fills the modified
// page and starts a read-back pass that stops at the first page starting nothing. Returns true
// only when the writes were queued.
bool ParamsConfig::DownloadLines(const QStringList& listLines)
{
    // Every line is checked against the current model before the first write:
    // a line the model does not describe so would put some value into some
    // register of a running drive.
    const STU_PARAM_MODEL stuModel = CurrentModel();
    // A copy for the worker thread, kept apart from the caller's list while the event loop runs.
    const QStringList listChosen = listLines;
    const int nGeneration = m_nSectionGeneration;
    STU_DOWNLOAD_CHECK stuCheck;
    RunInBackground(tr("正在检查参数文件..."), [&](std::atomic<int>& nProgress) {
        CheckDownloadLines(listChosen, stuModel, stuCheck, &nProgress);
    });
    ui->label_Tip->clear();
    if (stuCheck.nFaults > 0) {
        Warn(tr("error"), DownloadRefusalText(stuCheck));
        return false;
    }
    // The model or the link may have gone while the lines were checked.
    if (nGeneration != m_nSectionGeneration || m_bBulkMode || AnyGroupBusy())
        return false;
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    if (!pManager->IsServoOpen()) {
        Warn(tr("error"), tr("未开启设备！"));
        return false;
    }
    // A value the link cannot carry whole (a 32-bit value on CAN) is refused
    // before the first write, never cut.
    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(stuCheck.listLines)) {
        const QString strRefusal = WriteRefusal(
            pManager->GetCommMode(), ParamWriteFunc(stuLine.strType.Type()), stuLine.nRaw);
        if (!strRefusal.isEmpty()) {
            Warn(tr("error"),
                tr("参数 %1 的值无法经 CAN 写入，未下载任何参数!")
                    .arg(stuLine.listFields.at(PFILE_ID)),
                strRefusal);
            return false;
        }
    }
    QList<STU_SERVO_PARAMS> listModified;
    for (const STU_DOWNLOAD_LINE& stuLine : qAsConst(stuCheck.listLines)) {
        STU_SERVO_CMD stuCmd;
        stuCmd.nWinType = WIN_PARAMS;
        stuCmd.pWidget = this;
        // Each write carries the line's register address, its raw value and the write function for
        // its type.
        pManager->AddServoCmd(
            stuCmd, stuLine.strAddr, stuLine.nRaw, ParamWriteFunc(stuLine.strType.Type()));

        const QStringList& listFields = stuLine.listFields;
        STU_SERVO_PARAMS stuParam;
        stuParam.strId = listFields.at(PFILE_ID);
        stuParam.strName = listFields.at(PFILE_NAME);
        // The model's English name where the line's parameter has one.
        const int nParam = stuModel.mapById.value(listFields.at(PFILE_ID), -1);
        if (nParam >= 0 && stuModel.listParams.at(nParam).strName == stuParam.strName)
            stuParam.strNameEn = stuModel.listParams.at(nParam).strNameEn;
        stuParam.strAddr = listFields.at(PFILE_ADDR);
        stuParam.strType = stuLine.strType; // the model's, which the line's type equals
        stuParam.strMin = listFields.at(PFILE_MIN);
        stuParam.strMax = listFields.at(PFILE_MAX);
        stuParam.strCoef = listFields.at(PFILE_VALUE);
        stuParam.strValue = listFields.at(PFILE_VALUE);
        stuParam.strDef = listFields.at(PFILE_DEF);
        listModified.append(stuParam);
    }
    if (m_pModifiedPage)
        m_pModifiedPage->LoadModifiedParams(listModified);
    // Kept for RunDownloadCheck, which EndBulkPass runs after the read-back pass.
    m_listDownloaded = listChosen;
    m_bDownloadCheck = true;
    RunBulkReads(true);
    return true;
}

void ParamsConfig::on_pushBtn_CompareParams_clicked()
{
    if (!ServoManageCtl::GetInstance()->IsServoOpen()) {
        Warn(tr("error"), tr("未开启设备！"));
        return;
    }
    // The dialog is made once, owned by this window; later clicks only bring it forward.
    if (!m_pCompare) {
        m_pCompare = new ParamsCompareDialog(this);
        connect(m_pCompare, &ParamsCompareDialog::sigCompare, this, &ParamsConfig::StartCompare);
        connect(
            m_pCompare, &ParamsCompareDialog::sigDownload, this, &ParamsConfig::DownloadCompared);
    }
    m_pCompare->show();
    m_pCompare->raise();
    m_pCompare->activateWindow();
}

// For a file, its lines are read first through the background loop, which is why the checks are
// asked again afterwards; a failed read leaves nothing pending and the dialog not busy.
void ParamsConfig::StartCompare()
{
    if (!m_pCompare || !CanStartPass())
        return;
    const bool bDefaults = m_pCompare->IsAgainstDefaults();
    QStringList listLines;
    if (!bDefaults) {
        if (!ReadFileLines(m_pCompare->FilePath(), listLines))
            return;
        // The link or a pass may have changed while the file was read.
        if (!CanStartPass())
            return;
    }
    m_bCompareDefaults = bDefaults;
    m_listCompareLines = listLines;
    // Set before the pass starts, because RunBulkReads may end the pass inside its own call when
    // no page starts a read.
    m_bComparePending = true;
    m_pCompare->SetBusy(true);
    // The same pass as the update-all button, with its progress.
    RunBulkReads(false, tr("正在更新请等待..."));
}

// Collects each group row's raw drive value in tab-then-row order, matching CurrentModel, compares
// with the defaults directly or with the file's lines on the worker thread, then shows the result
// and ends the dialog's busy state.
void ParamsConfig::ShowComparison()
{
    if (!m_pCompare)
        return;
    const STU_PARAM_MODEL stuModel = CurrentModel();
    QStringList listDriveRaw;
    for (int i = 0; i < GetGroupPageCount(); ++i) {
        const ParamsGroupModel& model = *GetGroupModel(i);
        for (int nRow = 0; nRow < model.Count(); ++nRow)
            listDriveRaw.append(model.RawValue(nRow));
    }
    STU_COMPARE_RESULT stuResult;
    if (m_bCompareDefaults) {
        stuResult = CompareWithDefaults(stuModel, listDriveRaw);
    } else {
        // A file of any size: the window keeps answering meanwhile.
        const QStringList listLines = m_listCompareLines;
        RunInBackground(tr("正在对比参数..."), [&](std::atomic<int>&) {
            stuResult = CompareWithLines(stuModel, listDriveRaw, listLines);
        });
    }
    m_pCompare->ShowResult(stuResult, stuModel, m_bCompareDefaults);
    m_pCompare->SetBusy(false);
    ui->label_Tip->setText(tr("对比完成：%1").arg(m_pCompare->SummaryText()));
}

// m_bCompareDownload is set before DownloadLines, since the read-back pass may end inside that
// call; when the download is refused the flag and the dialog's busy state are undone.
void ParamsConfig::DownloadCompared(QStringList listLines)
{
    if (!CanStartPass())
        return;
    m_bCompareDownload = true;
    if (m_pCompare)
        m_pCompare->SetBusy(true);
    if (!DownloadLines(listLines)) {
        m_bCompareDownload = false;
        if (m_pCompare)
            m_pCompare->SetBusy(false);
    }
}

void ParamsConfig::OnUpdateStateMsg(QString strMsg)
{
    ui->label_Tip->setText(strMsg);
}

// An edit on a group page is added to the modified page; it is dropped when no such page exists.
void ParamsConfig::onAppenSigleModifyData(STU_SERVO_PARAMS parm, QString modifydata)
{
    if (m_pModifiedPage)
        m_pModifiedPage->AppendModifiedParam(parm, modifydata);
}

void ParamsConfig::on_pushBtn_SaveParams_clicked()
{
    SaveParamsFile();
}

// Saves only the ticked rows of each group.
void ParamsConfig::on_pushButton_SaveSelectedParams_clicked()
{
    StartSave(true);
}

void ParamsConfig::on_pushBtn_ReadParams_clicked()
{
    ReadParamsFile();
}

void ParamsConfig::on_pushBtn_ChooseParams_clicked()
{
    ChooseParamsFile();
}
