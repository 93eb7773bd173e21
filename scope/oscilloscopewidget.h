#ifndef OSCILLOSCOPEWIDGET_H
#define OSCILLOSCOPEWIDGET_H

#include "plotfileloader.h"
#include "plotfilesaver.h"
#include "scopecapture.h"
#include "scopechoices.h"
#include "scopedecoder.h"
#include "scopetrigger.h"
#include "servorecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QTimer;
class QWheelEvent;
class ServoCustomPlot;

namespace Ui {
class OscilloscopeWidget;
}

// The oscilloscope page: wires the capture sequence (ScopeCapture), the
// stream decoder (ScopeStreamDecoder, drained into the plot every 100 ms) and
// the plot file loader (PlotFileLoader) to its controls and the plot.
class OscilloscopeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OscilloscopeWidget(QWidget* parent = nullptr);
    ~OscilloscopeWidget() override;

    // (Re)reads the MONITOR section of the current drive model.
    void LoadMonitorSection();
    // Stops a running capture (disconnect, main window closing); else nothing.
    void StopCapture();
    bool IsCapturing() const { return m_bCapturing; }

    // What the file buttons do once a file name has been chosen.
    bool SavePlotDataFile(const QString& strPath);
    bool LoadPlotDataFile(const QString& strPath);
    bool IsLoadingPlotData() const { return m_pLoader->IsLoading(); }
    // The file in work while a save or load waits for its worker (tests and
    // benchmarks look at or cancel it).
    PlotFileLoader* Loader() const { return m_pLoader; }
    PlotFileSaver* Saver() const { return m_pSaver; }
    // 导出CSV / 导出图片 once a file name has been chosen.
    bool ExportCsvFile(const QString& strPath);
    bool ExportPngFile(const QString& strPath);

    // Views for the main window and tests.
    ServoCustomPlot* Plot() const { return m_pPlot; }
    const QJsonArray& MonitorModel() const { return m_pCapture->Model(); }
    const ScopeChannels& ChannelSettings() const { return m_decoder.Channels(); }
    int ChannelMask() const { return m_pCapture->ChannelMask(); }
    int SampleBytes() const { return m_decoder.SampleBytes(); }
    int Period() const { return m_pCapture->Period(); }
    int LastAckTag() const { return m_pCapture->LastAckTag(); }
    bool IsPaused() const { return m_decoder.IsPaused(); }
    bool HasPlotData() const { return m_bHasPlotData; }
    int QueuedFrames() const { return m_decoder.QueuedFrames(); }
    const QByteArray& ReassemblyBuffer() const { return m_decoder.Buffer(); }
    const QStringList& CaptureNames() const { return m_listCaptureNames; }
    // The trigger settings the controls show.
    STU_SCOPE_TRIGGER TriggerSettings() const;
    void SetTriggerSettings(const STU_SCOPE_TRIGGER& stuTrigger);
    const ScopeTrigger& Trigger() const { return m_trigger; }

signals:
    // True while live data is drawn (the plot then ignores mouse moves).
    bool Sigban_move(bool isornot);

public slots:
    void OnReceiveData(void* pWidget, STU_OSCILL_CTL& stuOscill, QByteArray baCmdData);
    void onTimeFrameData();
    void OnReceivePlotData(int nChannel, int nIdx, double dbValue);
    void OnFinishedPlotData();
    void onWheelEvent(QWheelEvent* event);

    void on_pushBtn_CollectPlot_clicked();
    void on_pushBtn_PausePlotData_clicked();
    void on_pushBtn_WriteData_clicked();
    void on_pushBtn_ReadPlotData_clicked();
    void on_pushBtn_AutoScaling_clicked();
    void on_checkBox_Cursor_stateChanged(int arg1);
    void on_radioBtn_ScaleX_clicked(bool checked);
    void on_radioBtn_ScaleY_clicked(bool checked);
    void on_radioBtn_ScaleXY_clicked(bool checked);
    void on_checkBox_Ch1_clicked(bool checked);
    void on_checkBox_Ch2_clicked(bool checked);
    void on_checkBox_Ch3_clicked(bool checked);
    void on_checkBox_Ch4_clicked(bool checked);
    void on_checkBox_Scatter_clicked(bool checked);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool StartCapture();
    void RunStopSequence();
    void SetChannelControlsEnabled(bool bOn);
    void ShowWarning(const QString& strText);
    void ShowFileError(const QString& strText, const QString& strDetail = QString());
    void SizeChannelPopups();
    enum class FileStatus
    {
        NotSaved,
        Saved,
        Exported,
        Loaded,
        SaveCancelled,
        LoadCancelled,
    };
    // The file line under the buttons, kept so that a change of language can say it again.
    void SetFileStatus(FileStatus eStatus, const QString& strFile = QString());
    void ConnectExtraControls();
    void ConnectChoiceSaving();
    // The choices shown, kept per model in sysConfig.ini as they change.
    STU_SCOPE_CHOICES Choices() const;
    void SaveChoices();
    void RestoreChoices();
    void FitSidePanel();
    void ShowTriggerState();
    // Runs the event loop with a progress dialog (shown when it takes a while,
    // its button cancels) until the job has ended; then tells a cancel on the
    // file label and a failure in a message box (strFailure with the reason
    // for its %1).
    // True when the job succeeded.
    bool FinishFileWork(ScopeFileJob& job, const QString& strLabel, const QString& strCancelled,
        const QString& strFailure);

    Ui::OscilloscopeWidget* ui;
    ServoCustomPlot* m_pPlot = nullptr;
    QTimer* m_pFrameTimer = nullptr;

    ScopeCapture* m_pCapture = nullptr;
    ScopeStreamDecoder m_decoder;
    ScopeTrigger m_trigger;
    PlotFileLoader* m_pLoader = nullptr;
    PlotFileSaver* m_pSaver = nullptr;
    bool m_bCapturing = false;
    bool m_bHasPlotData = false;
    QStringList m_listCaptureNames;
    QString m_strChoicesModel; // the model whose choices the controls show
    bool m_bRestoring = false;
    FileStatus m_eFileStatus = FileStatus::NotSaved;
    QString m_strStatusFile;
};

#endif // OSCILLOSCOPEWIDGET_H
