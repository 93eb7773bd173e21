#ifndef PARAMSDATAPAGE_H
#define PARAMSDATAPAGE_H

#include "parameseditor.h"
#include "paramsdef.h"
#include "paramsgroupmodel.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QList>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ParamsConfig;
class QMenu;
class QStandardItemModel;
class QTextStream;

namespace Ui {
class ParamsDataPage;
}

// One parameter group as a table: reads every value from the drive on
// request, shows it scaled and coloured against its default, and opens the
// editor on a double-click. One more page of the same class lists the
// modified parameters.
class ParamsDataPage : public QWidget
{
    Q_OBJECT
public:
    // Pass through all rows of the page (the model's pass).
    enum PassState
    {
        PASS_IDLE = ParamsGroupModel::PASS_IDLE,
        PASS_STARTED = ParamsGroupModel::PASS_STARTED,
        PASS_PROGRESS = ParamsGroupModel::PASS_PROGRESS,
        PASS_FINISHED = ParamsGroupModel::PASS_FINISHED,
    };

    enum
    {
        COL_ID,
        COL_NAME,
        COL_TYPE,
        COL_MIN,
        COL_MAX,
        COL_DEF,
        COL_VALUE,
        COL_COUNT,
    };

    // Least column widths: the name column and every other one.
    static constexpr int kNameWidth = 200;
    static constexpr int kColumnWidth = 88;

    // Group number of a modified-parameters page filled from a parameter file.
    static constexpr int kModifiedGroup = 100;

    explicit ParamsDataPage(QWidget* parent = nullptr);
    ~ParamsDataPage() override;

    void SetGroupParams(int nGroup, const QList<STU_SERVO_PARAMS>& listParams);
    void SetParamOptions(int nRow, const QList<STU_PARAM_OPTION>& listOptions);
    QList<STU_PARAM_OPTION> GetParamOptions(int nRow) const;

    // The modified-parameters page: never reads from the drive.
    void SetModifiedPage(bool bModified) { m_bModifiedPage = bModified; }
    void AppendModifiedParam(const STU_SERVO_PARAMS& stuParam, const QString& strText);
    void LoadModifiedParams(const QList<STU_SERVO_PARAMS>& listParams);

    // The group's parameters, values read and pass, which the table shows.
    const ParamsGroupModel& Model() const { return m_model; }
    int GetParamCount() const { return m_model.Count(); }
    bool IsUpdating() const { return m_model.IsUpdating(); }
    PassState GetPassState() const { return static_cast<PassState>(m_model.State()); }
    int GetGroupNumber() const { return m_model.Group(); }
    int GetSuccessCount() const { return m_model.SuccessCount(); }
    const QList<STU_SERVO_PARAMS>& GetParams() const { return m_model.Params(); }
    // True when the drive answered row nRow's read in the current pass (or a
    // later editor read or write); a save writes only such rows.
    bool IsRowRead(int nRow) const { return m_model.IsRowRead(nRow); }
    QStandardItemModel* GetModel() const { return m_pModel; }
    // Width the page needs to show every column's texts (headers, every row,
    // every choice) without cutting them.
    int ContentWidth() const;
    // The editor opened by the latest double-click.
    ParamesEditor* GetLastEditor() const { return m_pLastEditor; }

    // Parameter files.
    void WriteAllRows(QTextStream& stream);
    void WriteCheckedRows(QTextStream& stream);
    // Counts the page's parameters that read back as a chosen line writes
    // them, on top of nCarry; returns the carry for the next page.
    int VerifyDownload(const QStringList& listLines, int nIndex, int nPages, int nCarry);
    int GetVerifiedCount() const { return m_nVerified; }

signals:
    void sigUpdateMsg(QString strMsg);
    void sigUpdateParam(int nItem, int nState, int nCount);
    void sigAddSigalModfyData(STU_SERVO_PARAMS sparm, QString modifydata);

public slots:
    bool OnMenuUpdateAllParams(bool bUpdate = true);
    void OnReceiveData(void* pWidget, STU_PARAM_CTL& stuParam, QByteArray& baCmdData);
    bool OnUpdateParamsData(int nItem, const QString& strValue, QString& strText);
    void OnReadParamsData(void* params);
    void OnModifyParamsData(void* params, int nValue);

private slots:
    void on_tabView_Data_doubleClicked(const QModelIndex& index);
    void on_tabView_Data_customContextMenuRequested(const QPoint& pos);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // Column headers, names and values in the interface's language.
    void SetHeaders();
    void RetranslateRows();
    // Sizes the columns to their contents, the name column taking the room left.
    void FitColumns();
    void ScheduleFitColumns();

    // An editor request waiting for its reply: its function and, for a write,
    // the raw value written (a 32-bit write's echo does not carry it).
    struct EditorRequest
    {
        int nFunc = 0;
        QString strRaw;
    };

    void SetValueColor(int nRow, const QColor& color);
    // Queues the reads of a pass; one that cannot be queued counts as unanswered.
    void QueueReads(const QList<ReadBlock>& listReads);
    void ApplyPassStep(const ParamsPassStep& stuStep);
    void HandleTableValue(int nRow);
    void HandleTableFailure(int nRow);
    void HandleEditorReply(const STU_PARAM_CTL& stuParam, const ServoReply& stuReply);
    bool TakeEditorRequest(const ServoReply& stuReply, EditorRequest& stuRequest);
    void ReportEditorOutcome(int nRow, const QString& strMsg, bool bFailed);
    bool QueueRequest(int nRow, void* pParams, int nValue, int nFunc, int nRows = 1);
    bool IsBulkWindow() const;

    Ui::ParamsDataPage* ui;
    QStandardItemModel* m_pModel = nullptr;
    QMenu* m_pMenu = nullptr;
    ParamsGroupModel m_model;
    QMutex m_mutex;
    ParamsConfig* m_pParentWin = nullptr;
    QPointer<ParamesEditor> m_pEditor;
    QPointer<ParamesEditor> m_pLastEditor;
    // Requests of the current editor in the order they were queued; the manager
    // answers them in that order, each once (answer, refusal or no answer).
    QList<EditorRequest> m_listEditorPending;
    bool m_bModifiedPage = false;
    bool m_bFitPending = false;
    int m_nVerified = 0;
    int m_nVerifyChecked = 0;
};

#endif // PARAMSDATAPAGE_H
