#ifndef OSCILLOSCOPEWIDGET_H
#define OSCILLOSCOPEWIDGET_H

#include "scopestream.h"
#include "servorecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QWidget>

class CLoadPlotData;
class QTimer;
class QWheelEvent;
class ServoCustomPlot;

namespace Ui {
class OscilloscopeWidget;
}

// The oscilloscope page: programs the drive's capture registers, takes the
// sample stream from the servo manager, decodes it every 100 ms into the plot,
// and saves and loads plot data files.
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
    bool IsLoadingPlotData() const { return !m_listLoaders.isEmpty(); }

    // Views for the main window and tests.
    ServoCustomPlot* Plot() const { return m_pPlot; }
    const QJsonArray& MonitorModel() const { return m_jsonMonitor; }
    const ScopeChannels& ChannelSettings() const { return m_aChannels; }
    int ChannelMask() const { return m_nChannelMask; }
    int SampleBytes() const { return m_nSampleBytes; }
    int Period() const { return m_nPeriod; }
    int LastAckTag() const;
    bool IsPaused() const { return m_bPaused; }
    bool HasPlotData() const { return m_bHasPlotData; }
    int QueuedFrames() const { return m_listFrames.size(); }
    const QByteArray& ReassemblyBuffer() const { return m_assembler.Buffer(); }
    const QStringList& CaptureNames() const { return m_listCaptureNames; }

signals:
    // True while live data is drawn (the plot then ignores mouse moves).
    bool Sigban_move(bool isornot);

public slots:
    void OnReceiveData(void* pWidget, STU_OSCILL_CTL& stuOscill, QByteArray baCmdData);
    void onTimeFrameData();
    void OnReceivePlotData(int nChannel, int nIdx, double dbValue);
    void OnReceivePlotBatch(int nChannel, int nFirstIdx, QVector<double> values);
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

private:
    bool StartCapture();
    void RunStopSequence();
    // Writes one control register and waits up to 600 ms for its echo; true
    // when acknowledged or when the file has no such register.
    bool WriteAndWait(const QString& strId, int nValue, int nTag);
    void QueueWrite(const QString& strId, int nTag);
    void SendDriveAnswer();
    void SetLastAckTag(int nTag);
    void SetChannelControlsEnabled(bool bOn);
    void ShowWarning(const QString& strText);
    void ShowFileError(const QString& strText, const QString& strDetail = QString());
    void SizeChannelPopups();

    Ui::OscilloscopeWidget* ui;
    ServoCustomPlot* m_pPlot = nullptr;
    QTimer* m_pFrameTimer = nullptr;

    QJsonArray m_jsonMonitor;
    ScopeChannels m_aChannels;
    int m_nChannelMask = 0;
    bool m_bCapturing = false;
    bool m_bPaused = false;
    bool m_bHasPlotData = false;
    mutable QMutex m_mutexTag;
    int m_nLastAckTag = 7;
    int m_nSampleBytes = 0;
    int m_nPeriod = 10;
    ScopeFrameAssembler m_assembler;
    QList<QByteArray> m_listFrames;
    QStringList m_listCaptureNames;

    // Plot data file loading.
    QMap<int, QStringList> m_mapPlotLines;
    QList<CLoadPlotData*> m_listLoaders;
    int m_nFinishedLoaders = 0;
};

#endif // OSCILLOSCOPEWIDGET_H
