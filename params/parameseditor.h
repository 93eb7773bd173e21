#ifndef PARAMESEDITOR_H
#define PARAMESEDITOR_H

#include "paramsdef.h"

#include <QDialog>
#include <QList>

namespace Ui {
class ParamesEditor;
}

// Reads and writes one parameter. It never talks to the drive itself: the
// page that opened it queues its requests and hands it the values.
class ParamesEditor : public QDialog
{
    Q_OBJECT
public:
    explicit ParamesEditor(QWidget* parent = nullptr);
    ~ParamesEditor() override;

    void SetParams(const STU_SERVO_PARAMS& stuParam, const QList<STU_PARAM_OPTION>& listOptions);
    void ShowValue(const QString& strValue);
    // The outcome of the latest read or write, on the editor's message line
    // (red for a failure).
    void ShowMessage(const QString& strText, bool bFailed);
    QString GetMessageText() const;
    QString GetInputText() const;
    QString GetPreviewText() const { return m_strPreview; }
    // An option parameter whose description lists no choice: shown, not written.
    bool IsReadOnly() const { return m_bReadOnly; }

signals:
    void sigReadParamsData(void* params);
    void sigModifyParamsData(void* params, int nValue);

private slots:
    void on_pushBtn_Read_clicked();
    void on_pushBtn_Write_clicked();
    void on_lineEdit_Value_textChanged(const QString& strText);
    void on_lineEdit_Value_returnPressed();
    void OnChoiceChanged(int nIndex);

protected:
    void changeEvent(QEvent* pEvent) override;

private:
    // The parameter's name, limits and choices in the interface's language.
    void ShowParamTexts();
    // Labels as wide as their texts and the dialog as wide as its values need.
    void FitToTexts();
    // Sends the entered or chosen value; false (with the reason shown) when refused.
    bool Write();
    // Raw limits a written value must lie in (those of the input's validator).
    void GetInputLimits(qint64& nMin, qint64& nMax) const;

    Ui::ParamesEditor* ui;
    STU_SERVO_PARAMS m_stuParam;
    bool m_bOption = false;
    bool m_bReadOnly = false;
    QList<STU_PARAM_OPTION> m_listOptions;
    QString m_strPreview;
};

#endif // PARAMESEDITOR_H
