#ifndef PARAMSCONFIG_H
#define PARAMSCONFIG_H

#include "paramsdef.h"
#include "paramsfile.h"

#include <QSet>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>

class ParamsCompareDialog;
class ParamsDataPage;
class ParamsGroupModel;
class QTabWidget;

namespace Ui {
class ParamsConfig;
}

// The parameter window: one table page per parameter group and the
// modified-parameters page as tabs, and the bulk operations over all groups
// (update all, save all or ticked parameters, download a parameter file).
class ParamsConfig : public QWidget
{
    Q_OBJECT
public:
    // Asks the user for a file name (bSave: a file to write); empty when cancelled.
    using FileAsker = std::function<QString(bool bSave)>;

    explicit ParamsConfig(QWidget* parent = nullptr);
    ~ParamsConfig() override;

    void LoadParamsSection();
    void InitialReadAll();
    bool IsBulkMode() const { return m_bBulkMode; }
    void SetFileAsker(FileAsker fnAsk) { m_fnAskFile = std::move(fnAsk); }
    // True while a parameter file is read or checked in the background.
    bool IsFileWorkRunning() const { return m_bFileWork; }

    // Width at which every group page shows all its texts (no more than
    // nLimit); the main window opens the window at least this wide.
    int PreferredWidth(int nLimit) const;

    int GetGroupPageCount() const;
    ParamsDataPage* GetGroupPage(int nIndex) const;
    // The group's parameters, values read, pass and ticks, which its page shows.
    const ParamsGroupModel* GetGroupModel(int nIndex) const;
    ParamsDataPage* GetModifiedPage() const { return m_pModifiedPage; }
    const QStringList& GetChosenLines() const { return m_listChosen; }
    // The comparison window, once "对比参数" has opened it.
    ParamsCompareDialog* GetCompareDialog() const { return m_pCompare; }

signals:
    // The update-all button started a pass over all group pages.
    void OnUpdateAll();

public slots:
    void SaveParamsFile();
    void ReadParamsFile();
    void ChooseParamsFile();
    void OnUpdateStateMsg(QString strMsg);
    void OnUpdateParam(int nItem, int nState, int nCount);
    void onAppenSigleModifyData(STU_SERVO_PARAMS parm, QString modifydata);

private slots:
    void on_pushBtn_SaveParams_clicked();
    void on_pushButton_SaveSelectedParams_clicked();
    void on_pushBtn_ReadParams_clicked();
    void on_pushBtn_ChooseParams_clicked();
    void on_pushBtn_UpdateAll_clicked();
    void on_pushBtn_CompareParams_clicked();
    void StartCompare();
    void DownloadCompared(QStringList listLines);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void StartSave(bool bTickedOnly);
    void StartSaveReads();
    // Reads every group page in one pass with one progress display; strStartTip
    // is the tip shown when it starts.
    void RunBulkReads(bool bStopAtFailure, const QString& strStartTip = QString());
    // Tab titles in the interface's language.
    void RetitleTabs();
    void EndBulkPass();
    void FinishSave(int nFailed);
    QStringList UnreadSavedRows() const;
    bool WriteParamsFile(QString& strError);
    QString RunDownloadCheck();
    // Checks the lines against the model and writes them, followed by the
    // read-back pass and its check; false when nothing was written.
    bool DownloadLines(const QStringList& listLines);
    // Refusals of an operation that writes or reads all groups: no link, or a
    // pass or file work running.
    bool CanStartPass();
    void ShowComparison();
    // Reads a parameter file's lines in the background; tells the user when it cannot.
    bool ReadFileLines(const QString& strPath, QStringList& listLines);
    bool AnyGroupBusy() const;
    STU_PARAM_MODEL CurrentModel() const;
    QString AskFile(bool bSave);
    void Warn(const QString& strTitle, const QString& strText, const QString& strDetail = {});
    void ShowPassEnd(int nFailed);
    // Runs fnWork on a worker thread while the window goes on answering; its
    // progress (thousandths) is shown on the progress bar with strTip.
    void RunInBackground(
        const QString& strTip, const std::function<void(std::atomic<int>&)>& fnWork);

    Ui::ParamsConfig* ui;
    QList<ParamsDataPage*> m_listPages; // the group pages, in tab order
    QList<STU_PARAM_GROUP> m_listGroupNames; // per group page its names (no parameters)
    ParamsDataPage* m_pModifiedPage = nullptr;
    FileAsker m_fnAskFile;
    bool m_bBulkMode = false;
    bool m_bInitialRead = false;
    bool m_bTickedOnly = false;
    bool m_bDownloadCheck = false;
    bool m_bFileWork = false;
    // The save of the running pass: written only when the pass is over and
    // every row it covers was read in it.
    bool m_bSavePending = false;
    QString m_strSavePath;
    int m_nSectionGeneration = 0; // counts LoadParamsSection calls
    QStringList m_listChosen;
    QStringList m_listDownloaded; // the lines of the running download, for its check
    QSet<int> m_setFinished; // group pages whose bulk read is over
    int m_nTotal = -1;
    int m_nAccumulated = 0;
    QString m_strCheckResult;
    QString m_strStartTip;
    ParamsCompareDialog* m_pCompare = nullptr;
    // The comparison waiting for its read pass, and what it compares with.
    bool m_bComparePending = false;
    bool m_bCompareDefaults = false;
    QStringList m_listCompareLines;
    // The running download came from the comparison, which is shown anew after it.
    bool m_bCompareDownload = false;
};

#endif // PARAMSCONFIG_H
