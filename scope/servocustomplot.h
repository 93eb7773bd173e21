#ifndef SERVOCUSTOMPLOT_H
#define SERVOCUSTOMPLOT_H

#include "scopeaxes.h"
#include "scopebuffer.h"
#include "scopecsv.h"
#include "scopecursors.h"
#include "scopesample.h"
#include "scopetimeticker.h"
#include "scopetrigger.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <array>
#include <qcustomplot.h>

class QTextStream;

// The oscilloscope's strip chart: up to four channel graphs plotted against
// the sample index, scrolling by one sample as the newest passes the right edge.
// The samples are kept per channel in a compact buffer (ScopeChannelBuffer);
// the graphs hold only what is drawn: the samples in view, or where they are
// denser than the pixel columns, each column's first, smallest, largest and
// last value, made again whenever the view or the data changes.
class ServoCustomPlot : public QCustomPlot
{
    Q_OBJECT
public:
    explicit ServoCustomPlot(QWidget* parent = nullptr);

    // Prepares for a new capture or a loaded file: drops the graphs and makes
    // one per enabled channel. nPeriod in 0.1 ms (0 leaves the axis label).
    void SetupChannels(const QStringList& names, bool ch1, bool ch2, bool ch3, bool ch4,
        bool bScatter, int nPeriod);
    // One live sample set; ignored unless it holds one sample per graph.
    void AddSamplePoints(const ScopeSampleList& samples);
    // One point of a plot data file.
    void AddFilePoint(int nChannel, int nIdx, double dbValue);
    // A run of points of a plot data file: the same as AddFilePoint for
    // nFirstIdx, nFirstIdx + 1, ... in order.
    void AddFilePoints(int nChannel, int nFirstIdx, const QVector<double>& values);
    // A loaded recording's channel, whole, in place of what the channel holds.
    void SetChannelData(int nChannel, const ScopeChannelBuffer& buffer);
    // Scale factor of a channel's samples (its coef): lets them be kept as
    // integers. Values are kept exactly with or without it.
    void SetChannelCoef(int nChannel, double dbCoef);
    // The most samples per channel a live capture keeps (0: no limit); older
    // ones are dropped and a note on the plot says so.
    void SetMaxSamples(qint64 nMax);
    qint64 MaxSamples() const { return m_nMaxSamples; }
    qint64 DroppedSamples() const { return m_nDropped; }
    QCPItemText* DropNote() const { return m_pDropNote; }
    // A triggered record in place of what is shown: the edge at x 0, the
    // window from nPre sets before it to the end of a record of nLength sets.
    void ShowRecord(const STU_SCOPE_RECORD& stuRecord, int nPre, int nLength);
    // Writes every graph as a plot data file section, in channel list order.
    void WritePlotData(QTextStream& stream);

    void SetZoomMode(int nMode);
    void WheelZoom(QWheelEvent* event);
    void AutoScale();
    void SetCursorVisible(bool bOn);
    void SetChannelVisible(int nChannel, bool bOn);
    void SetScatter(bool bOn);

    // Two measurement cursors (vertical lines dragged with the mouse) with a
    // readout of time and every visible channel's value at each, their
    // distance in time, its inverse and each channel's difference.
    void SetMeasureCursors(bool bOn);
    bool IsMeasuring() const { return m_bMeasure; }
    // Moves cursor 0 or 1 to a sample position.
    void SetMeasureCursor(int nIndex, double dbKey);
    double MeasureCursor(int nIndex) const { return m_adbMeasureKey[nIndex & 1]; }
    STU_CURSOR_READOUT MeasureReadout() const;
    QCPItemText* MeasureText() const { return m_pMeasureText; }

    // The y axes: one for every channel (as at first), one per unit or one per
    // channel, each with its own range (fitted to its channels' data when the
    // mode changes, by AutoScale and, following, on every drawing).
    void SetAxisMode(ScopeAxisMode eMode);
    ScopeAxisMode AxisMode() const { return m_eAxisMode; }
    // Unit of each channel (by channel 0..3; empty: not known), for the axes
    // and the CSV header.
    void SetChannelUnits(const QStringList& listUnits);
    const QStringList& ChannelUnits() const { return m_listUnits; }
    // The y axes in use, yAxis first.
    QList<QCPAxis*> ValueAxes() const;

    // Follow: every drawing fits the y axis to what the x range shows (a live
    // capture stays in view).
    void SetFollow(bool bOn);
    bool IsFollowing() const { return m_bFollow; }

    // The shown channels as CSV columns (name and samples).
    QList<STU_SCOPE_CSV_COLUMN> CsvColumns() const;

    // Views for the page and for tests.
    const QList<QPair<int, QCPGraph*>>& ChannelGraphs() const { return m_listChannels; }
    QCPGraph* GraphOfChannel(int nChannel) const;
    // Every kept sample of a channel (empty for a channel without a graph).
    const ScopeChannelBuffer& ChannelData(int nChannel) const { return m_aData[nChannel & 3]; }
    const QStringList& ChannelNames() const { return m_listNames; }
    int SampleCounter() const { return m_nSampleCounter; }
    // Sample period of what is shown, in 0.1 ms; 0 until one is known.
    int Period() const { return m_nPeriod; }
    QCPRange DataExtentX() const { return QCPRange(m_dbXMin, m_dbXMax); }
    QCPRange DataExtentY() const { return QCPRange(m_dbYMin, m_dbYMax); }
    int ZoomMode() const { return m_nZoomMode; }
    bool IsMoveBanned() const { return m_bBanMove; }
    bool IsCursorShown() const { return m_bCursorShown; }
    QCPItemText* XReadout() const { return m_pTextX; }
    QCPItemText* YReadout() const { return m_pTextY; }
    QCPItemTracer* Cursor() const { return m_pTracer; }
    QCPItemStraightLine* TriggerMark() const { return m_pTriggerMark; }

    static QColor ChannelColor(int nChannel);

public slots:
    void slot_banmove(bool isornot);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Also what an export draws (it does not pass through a replot).
    void draw(QCPPainter* painter) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyRanges();
    void SyncRanges();
    void PlaceCursor();
    void ApplyScatter(QCPGraph* pGraph, bool bOn);
    void GrowExtents(double dbValue);
    void UpdateMeasureReadout();
    void FollowData();
    void LayoutValueAxes();
    // Smallest and largest kept sample of a channel graph, of those in the x
    // range (bInView) or of all; false when it has none.
    bool ChannelValueRange(const QPair<int, QCPGraph*>& entry, bool bInView, QCPRange& range) const;
    // Fits every y axis to its visible channels' samples, with 5 % room.
    void FitValueAxes(bool bInView);
    void UpdateTimeAxis();
    void UpdateViews();
    void ShowDropNote();

    double m_dbXLower = 0.0;
    double m_dbXUpper = 100.0;
    double m_dbYLower = -20.0;
    double m_dbYUpper = 20.0;
    double m_dbXMin = 0.0;
    double m_dbXMax = 100.0;
    double m_dbYMin = -20.0;
    double m_dbYMax = 20.0;
    int m_nZoomMode = 3;
    bool m_bZoomed = false;
    double m_dbZoomedWidth = 0.0;
    bool m_bCursorShown = false;
    double m_dbCursorX = 0.0;
    double m_dbCursorY = 0.0;
    int m_nSampleCounter = 0;
    int m_nPeriod = 0;
    bool m_bBanMove = false;
    QList<QPair<int, QCPGraph*>> m_listChannels;
    QStringList m_listNames;
    QCPItemText* m_pTextX = nullptr;
    QCPItemText* m_pTextY = nullptr;
    QCPItemTracer* m_pTracer = nullptr;
    QCPItemStraightLine* m_pTriggerMark = nullptr;
    QSharedPointer<ScopeTimeTicker> m_pTimeTicker;
    bool m_bFollow = false;
    bool m_bMeasure = false;
    bool m_bMeasurePlaced = false;
    double m_adbMeasureKey[2] = { 0.0, 0.0 };
    int m_nDragCursor = -1;
    QCPItemStraightLine* m_apMeasure[2] = { nullptr, nullptr };
    QCPItemText* m_pMeasureText = nullptr;
    std::array<ScopeChannelBuffer, 4> m_aData;
    bool m_bViewsDirty = true;
    int m_nViewColumns = 0;
    qint64 m_nMaxSamples = 0;
    qint64 m_nDropped = 0;
    QCPItemText* m_pDropNote = nullptr;
    ScopeAxisMode m_eAxisMode = ScopeAxisMode::Shared;
    QStringList m_listUnits;
    // yAxis, then yAxis2 on the right and one more on each side, hidden when unused.
    std::array<QCPAxis*, 4> m_apValueAxes {};
};

#endif // SERVOCUSTOMPLOT_H
