#ifndef PARAMSCOMPAREDIALOG_H
#define PARAMSCOMPAREDIALOG_H

#include "paramscompare.h"

#include <QDialog>
#include <functional>

class QStandardItemModel;

namespace Ui {
class ParamsCompareDialog;
}

// Shows a comparison of the drive's values with a parameter file or the
// defaults: the differences (all rows on request), the lines that cannot be
// compared, and lets the user download the ticked differences and export the
// comparison. The parameter window reads the drive and downloads.
class ParamsCompareDialog : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        COL_ID,
        COL_NAME,
        COL_DRIVE,
        COL_REF,
        COL_UNIT,
        COL_STATE,
        COL_COUNT,
    };

    // Asks for a file name (bSave: a file to write) with the suffix "csv" or
    // "pdf"; empty when cancelled.
    using FileAsker = std::function<QString(bool bSave, const QString& strSuffix)>;

    explicit ParamsCompareDialog(QWidget* parent = nullptr);
    ~ParamsCompareDialog() override;

    void SetFileAsker(FileAsker fnAsk) { m_fnAskFile = std::move(fnAsk); }
    bool IsAgainstDefaults() const;
    QString FilePath() const;
    void SetFilePath(const QString& strPath);
    // While the window reads or downloads, nothing new can be started here.
    void SetBusy(bool bBusy);

    void ShowResult(
        const STU_COMPARE_RESULT& stuResult, const STU_PARAM_MODEL& stuModel, bool bDefaults);
    // No comparison shown (the model it was made on is gone).
    void Clear();
    const STU_COMPARE_RESULT& Result() const { return m_stuResult; }
    bool HasResult() const { return m_bHasResult; }
    // Rows of the result that are ticked for the download (differences only).
    QList<int> TickedRows() const;
    QStandardItemModel* GetModel() const { return m_pModel; }
    QString SummaryText() const;

signals:
    // The user asks to compare with the chosen file or the defaults.
    void sigCompare();
    // The user confirmed writing these parameter file lines.
    void sigDownload(QStringList listLines);

private slots:
    void on_comboBox_Source_currentIndexChanged(int nIndex);
    void on_pushBtn_ChooseFile_clicked();
    void on_pushBtn_Compare_clicked();
    void on_checkBox_ShowAll_toggled(bool bChecked);
    void on_pushBtn_Download_clicked();
    void on_pushBtn_ExportCsv_clicked();
    void on_pushBtn_ExportPdf_clicked();
    void on_pushBtn_Close_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void SetApartHeaders();
    QString AskFile(bool bSave, const QString& strSuffix);
    QString RefTitle() const;
    QByteArray ComparePdf() const;
    void ShowRows();
    void SaveExport(const QString& strSuffix, const std::function<QByteArray()>& fnContent);

    Ui::ParamsCompareDialog* ui;
    QStandardItemModel* m_pModel = nullptr;
    QStandardItemModel* m_pApartModel = nullptr;
    FileAsker m_fnAskFile;
    STU_COMPARE_RESULT m_stuResult;
    STU_PARAM_MODEL m_stuModel;
    bool m_bDefaults = false;
    bool m_bHasResult = false;
};

#endif // PARAMSCOMPAREDIALOG_H
