/*
 * Plots up to four channels while keeping their samples in its own four ScopeChannelBuffer
 * entries, indexed by channel. Each graph is only given a column view of the visible key range;
 * UpdateViews rebuilds these views when data or the x range changed, or when the widget width
 * changed. SetupChannels must run first: it creates the graphs and resets the buffers and extents.
 * Live sets come through AddSamplePoints, trigger records through ShowRecord, and file data
 * through AddFilePoints or SetChannelData; each of these marks the views dirty and queues a
 * replot. The m_db* bounds mirror xAxis and yAxis and are read back after every user interaction.
 */
#include "servocustomplot.h"

#include "plotdatafile.h"
#include "scopegraph.h"

#include <QLoggingCategory>
#include <QTextStream>
#include <QWheelEvent>
#include <cmath>

namespace {
QPen AxisPen()
{
    return QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void StyleAxis(QCPAxis* pAxis)
{
    pAxis->setBasePen(AxisPen());
    pAxis->setTickPen(AxisPen());
    pAxis->setSubTickPen(AxisPen());
    pAxis->setTickLabelColor(Qt::white);
    pAxis->setLabelColor(Qt::white);
    pAxis->setTickLength(3, 5);
    // Each axis has an arrow at its upper end.
    pAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
}

QCPItemText* MakeReadout(QCustomPlot* pPlot, Qt::Alignment align)
{
    // The new item is added to the plot, which owns it.
    auto* pText = new QCPItemText(pPlot);
    pText->setPositionAlignment(align);
    pText->setText(QString());
    pText->setFont(QFont(pPlot->font().family(), 16));
    pText->setColor(Qt::white);
    pText->setBrush(Qt::NoBrush);
    pText->setPen(Qt::NoPen);
    pText->setPadding(QMargins(2, 2, 2, 2));
    return pText;
}

QString CoordText(double dbValue)
{
    // Six significant digits: 1234567 shows as 1.23457e+06.
    return QString::number(dbValue, 'g', 6);
}
} // namespace

ServoCustomPlot::ServoCustomPlot(QWidget* parent)
    : QCustomPlot(parent)
{
    {
        // A QCustomPlot built without OpenGL support (as Debian ships it) says
        // so on the debug output and keeps its raster paint buffers, which is
        // what we want then; keep the console quiet about it.
        QLoggingCategory* pCategory = QLoggingCategory::defaultCategory();
        // Debug output is muted only around setOpenGl and then restored to what it was before.
        const bool bDebugOn = pCategory->isDebugEnabled();
        pCategory->setEnabled(QtDebugMsg, false);
        setOpenGl(true, 16);
        pCategory->setEnabled(QtDebugMsg, bDebugOn);
    }

    // Wide pens: stroking each segment on its own is several times faster than
    // stroking one joined polyline, and looks the same at this width.
    setPlottingHint(QCP::phFastPolylines, true);

    QLinearGradient gradient(0, 0, 0, 350);
    gradient.setColorAt(0, QColor(80, 80, 80));
    gradient.setColorAt(1, QColor(50, 50, 50));
    setBackground(QBrush(gradient));

    StyleAxis(xAxis);
    StyleAxis(yAxis);
    // Slots 0 and 1 are the default left and right axes, and slots 2 and 3 are extra ones;
    // LayoutValueAxes places channels on them by slot index.
    m_apValueAxes = { yAxis, yAxis2, axisRect()->addAxis(QCPAxis::atLeft),
        axisRect()->addAxis(QCPAxis::atRight) };
    // Only yAxis starts visible and keeps its grid; the other axes appear once a channel is placed
    // on them.
    for (int i = 1; i < 4; ++i) {
        StyleAxis(m_apValueAxes[i]);
        m_apValueAxes[i]->grid()->setVisible(false);
        m_apValueAxes[i]->setVisible(false);
    }
    ApplyRanges();

    setFont(QFont(font().family(), 12));

    m_pTextX = MakeReadout(this, Qt::AlignLeft | Qt::AlignBottom);
    m_pTextY = MakeReadout(this, Qt::AlignLeft | Qt::AlignTop);
    m_pTracer = new QCPItemTracer(this);
    m_pTracer->setPen(QPen(Qt::white, 1, Qt::DashLine));
    m_pTracer->setStyle(QCPItemTracer::tsCrosshair);
    m_pTracer->setVisible(false);

    m_pTimeTicker = QSharedPointer<ScopeTimeTicker>::create();
    xAxis->setTicker(m_pTimeTicker);
    // Any change to the x range, whether from a zoom, a drag or scrolling, forces new column views
    // at the next draw and may switch the labels between ms and s.
    connect(xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this, [this] {
        m_bViewsDirty = true;
        UpdateTimeAxis();
    });

    for (int i = 0; i < 2; ++i) {
        m_apMeasure[i] = new QCPItemStraightLine(this);
        m_apMeasure[i]->setPen(QPen(i == 0 ? QColor(0, 255, 255) : QColor(0, 255, 0), 1));
        m_apMeasure[i]->setVisible(false);
    }
    m_pMeasureText = new QCPItemText(this);
    m_pMeasureText->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_pMeasureText->position->setCoords(0.01, 0.01);
    m_pMeasureText->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pMeasureText->setTextAlignment(Qt::AlignLeft);
    m_pMeasureText->setColor(Qt::white);
    m_pMeasureText->setBrush(QBrush(QColor(0, 0, 0, 160)));
    m_pMeasureText->setPadding(QMargins(4, 4, 4, 4));
    m_pMeasureText->setVisible(false);
    // The readout follows the data and the cursors whenever the plot is drawn.
    connect(this, &QCustomPlot::beforeReplot, this, [this] {
        // Running before each replot means following and the measure text always see the views and
        // ranges that are about to be drawn.
        UpdateViews();
        if (m_bFollow)
            FollowData();
        if (m_bMeasure)
            UpdateMeasureReadout();
    });

    m_pDropNote = new QCPItemText(this);
    m_pDropNote->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_pDropNote->position->setCoords(0.99, 0.01);
    m_pDropNote->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    m_pDropNote->setColor(QColor(255, 200, 0));
    m_pDropNote->setBrush(QBrush(QColor(0, 0, 0, 160)));
    m_pDropNote->setPadding(QMargins(4, 2, 4, 2));
    m_pDropNote->setVisible(false);

    m_pTriggerMark = new QCPItemStraightLine(this);
    m_pTriggerMark->setPen(QPen(QColor(255, 165, 0), 1, Qt::DashDotLine));
    // Vertical line at key 0, which ShowRecord makes the trigger set.
    m_pTriggerMark->point1->setCoords(0, 0);
    m_pTriggerMark->point2->setCoords(0, 1);
    m_pTriggerMark->setVisible(false);

    // These four graphs give the legend its entries until SetupChannels clears them and creates
    // ScopeGraph instances.
    for (int k = 0; k < 4; ++k) {
        QCPGraph* pGraph = addGraph();
        pGraph->setPen(QPen(ChannelColor(k), 3));
        pGraph->setName(QStringLiteral("CH%1").arg(k + 1));
    }
    // The legend in a row of its own above the curves, where it hides none of them.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    // A tiny stretch factor keeps the legend row at its minimum height.
    plotLayout()->setRowStretchFactor(0, 0.001);
    legend->setFillOrder(QCPLegend::foColumnsFirst);
    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    legend->setTextColor(Qt::white);
    legend->setMargins(QMargins(7, 2, 7, 0));
    legend->setVisible(true);
}

QColor ServoCustomPlot::ChannelColor(int nChannel)
{
    // Any index other than 0..2, negative ones included, is yellow.
    switch (nChannel) {
    case 0:
        return Qt::red;
    case 1:
        return Qt::blue;
    case 2:
        return Qt::magenta;
    default:
        return Qt::yellow;
    }
}

QCPGraph* ServoCustomPlot::GraphOfChannel(int nChannel) const
{
    // Linear search; a null result marks a disabled channel, and callers skip its samples.
    for (const auto& entry : m_listChannels) {
        if (entry.first == nChannel)
            return entry.second;
    }
    return nullptr;
}

void ServoCustomPlot::slot_banmove(bool isornot)
{
    m_bBanMove = isornot;
}

void ServoCustomPlot::ApplyRanges()
{
    xAxis->setRange(m_dbXLower, m_dbXUpper);
    yAxis->setRange(m_dbYLower, m_dbYUpper);
}

void ServoCustomPlot::SetupChannels(
    const QStringList& names, bool ch1, bool ch2, bool ch3, bool ch4, bool bScatter, int nPeriod)
{
    m_listNames = names;
    m_listChannels.clear();
    clearGraphs();

    // Sample keys restart at 0, so the buffers and drop counts are reset along with them.
    m_nSampleCounter = 0;
    m_pTriggerMark->setVisible(false);
    for (ScopeChannelBuffer& buffer : m_aData) {
        buffer.Clear();
        buffer.ClearCoef();
    }
    m_nDropped = 0;
    m_pDropNote->setVisible(false);
    m_bViewsDirty = true;
    m_dbXLower = 0.0;
    // A zoomed width is kept across setups; otherwise the window is 50 keys wide.
    m_dbXUpper = m_bZoomed ? m_dbZoomedWidth : 50.0;

    // Extents start at x 0..100 and y -20..20 and only grow, so AutoScale never fits tighter than
    // this.
    m_dbXMin = 0.0;
    m_dbXMax = 100.0;
    m_dbYMin = -20.0;
    m_dbYMax = 20.0;

    const bool abEnabled[4] = { ch1, ch2, ch3, ch4 };
    for (int k = 0; k < 4; ++k) {
        if (!abEnabled[k])
            continue;
        auto* pGraph = new ScopeGraph(xAxis, yAxis);
        pGraph->setPen(QPen(ChannelColor(k), 3));
        pGraph->setName(names.value(k));
        legend->setVisible(true);
        m_listChannels.append({ k, pGraph });
    }
    // Scatter is only switched on here; when it is off, the new graphs keep their default style.
    if (bScatter)
        SetScatter(true);

    // A zero period keeps the earlier period and ticker scale.
    if (nPeriod != 0) {
        m_nPeriod = nPeriod;
        m_pTimeTicker->SetSecondsPerKey(ScopeSecondsPerKey(nPeriod));
    }

    LayoutValueAxes();
    xAxis->setRange(m_dbXLower, m_dbXUpper);
    UpdateTimeAxis();
    replot(rpQueuedRefresh);
}

void ServoCustomPlot::GrowExtents(double dbValue)
{
    // Extents only widen; they are reset by SetupChannels and ShowRecord.
    if (dbValue > m_dbYMax)
        m_dbYMax = dbValue;
    if (dbValue < m_dbYMin)
        m_dbYMin = dbValue;
}

void ServoCustomPlot::AddSamplePoints(const ScopeSampleList& samples)
{
    // A set whose size differs from the number of enabled channels is dropped whole, so each
    // accepted set shares one key across its channels.
    if (samples.size() != m_listChannels.size())
        return;
    for (const ScopeSample& sample : samples) {
        QCPGraph* pGraph = GraphOfChannel(sample.nChannel);
        if (!pGraph)
            continue;
        GrowExtents(sample.dbValue);
        // The index is masked to 0..3 so that it stays inside m_aData.
        m_aData[sample.nChannel & 3].AppendAt(m_nSampleCounter, sample.dbValue);
    }
    if (m_nSampleCounter > m_dbXMax)
        m_dbXMax = m_nSampleCounter;
    ++m_nSampleCounter;
    // Example: with a limit of 1000, the 1001st set brings the counter to 1001, the buffers keep
    // keys 1..1000 and m_dbXMin becomes 1. The count takes the largest drop over the channels.
    if (m_nMaxSamples > 0 && m_nSampleCounter > m_nMaxSamples) {
        qint64 nDropped = 0;
        for (const auto& entry : qAsConst(m_listChannels))
            nDropped = qMax(nDropped, m_aData[entry.first].KeepLast(m_nMaxSamples));
        m_nDropped += nDropped;
        m_dbXMin = double(m_nSampleCounter - m_nMaxSamples);
    }
    m_bViewsDirty = true;
    // Once the newest key passes the upper bound, the window scrolls one key per set and keeps its
    // width.
    if (m_nSampleCounter > m_dbXUpper) {
        m_dbXLower += 1.0;
        m_dbXUpper += 1.0;
        xAxis->setRange(m_dbXLower, m_dbXUpper);
    }
    replot(rpQueuedReplot);
}

void ServoCustomPlot::ShowRecord(const STU_SCOPE_RECORD& stuRecord, int nPre, int nLength)
{
    m_dbYMin = -20.0;
    m_dbYMax = 20.0;
    for (ScopeChannelBuffer& buffer : m_aData)
        buffer.Clear(-stuRecord.nTrigger);
    for (int j = 0; j < stuRecord.listSets.size(); ++j) {
        for (const ScopeSample& sample : stuRecord.listSets.at(j)) {
            if (!GraphOfChannel(sample.nChannel))
                continue;
            m_aData[sample.nChannel & 3].AppendAt(j - stuRecord.nTrigger, sample.dbValue);
            GrowExtents(sample.dbValue);
        }
    }
    m_nDropped = 0;
    m_bViewsDirty = true;
    m_nSampleCounter = stuRecord.listSets.size();
    // The range comes from the settings, not from the record. Example: nPre 100 with nTrigger 40
    // leaves keys -100..-41 empty on the left.
    m_dbXMin = -nPre;
    m_dbXMax = nLength - nPre - 1;
    m_dbXLower = -nPre;
    m_dbXUpper = nLength - nPre;
    xAxis->setRange(m_dbXLower, m_dbXUpper);
    m_pTriggerMark->setVisible(true);
    // Fitted now: a single shot ends the capture, and with it the following,
    // before the queued drawing would fit the record.
    if (m_bFollow)
        FollowData();
    replot(rpQueuedReplot);
}

void ServoCustomPlot::AddFilePoint(int nChannel, int nIdx, double dbValue)
{
    AddFilePoints(nChannel, nIdx, QVector<double>(1, dbValue));
}

void ServoCustomPlot::AddFilePoints(int nChannel, int nFirstIdx, const QVector<double>& values)
{
    // Does nothing before SetupChannels has created graphs, or when there are no values.
    if (m_listChannels.isEmpty() || values.isEmpty())
        return;
    QCPGraph* pGraph = GraphOfChannel(nChannel);
    const double dbXUpperBefore = m_dbXUpper;
    for (int i = 0; i < values.size(); ++i) {
        const double dbKey = double(nFirstIdx) + i;
        // A channel without a graph stores nothing but still moves the x range, so the window
        // follows file positions.
        if (pGraph) {
            GrowExtents(values.at(i));
            m_aData[nChannel & 3].AppendAt(qint64(nFirstIdx) + i, values.at(i));
        }
        if (dbKey > m_dbXMax)
            m_dbXMax = dbKey;
        // Example: with upper bound 50 and keys 51..53, the window moves by 3 to 3..53.
        if (dbKey > m_dbXUpper) {
            m_dbXLower += 1.0;
            m_dbXUpper += 1.0;
        }
    }
    // The axis is set once, after the loop, and only if the window moved.
    if (m_dbXUpper != dbXUpperBefore)
        xAxis->setRange(m_dbXLower, m_dbXUpper);
    m_bViewsDirty = true;
    replot(rpQueuedReplot);
}

void ServoCustomPlot::SetChannelData(int nChannel, const ScopeChannelBuffer& buffer)
{
    if (!GraphOfChannel(nChannel))
        return;
    // The given buffer replaces the stored one whole.
    m_aData[nChannel & 3] = buffer;
    if (!buffer.IsEmpty()) {
        const std::pair<double, double> minMax = buffer.MinMax(0, buffer.Size());
        // Only a finite minimum widens the extents; otherwise the buffer holds no number to fit.
        if (std::isfinite(minMax.first)) {
            GrowExtents(minMax.first);
            GrowExtents(minMax.second);
        }
        // As if the values had come one by one: the x range follows the last.
        const double dbLast = double(buffer.KeyAt(buffer.Size() - 1));
        if (dbLast > m_dbXMax)
            m_dbXMax = dbLast;
        // Example: with upper bound 50 and last key 120, both bounds move by 70, so the width is
        // kept.
        if (dbLast > m_dbXUpper) {
            m_dbXLower += dbLast - m_dbXUpper;
            m_dbXUpper = dbLast;
            xAxis->setRange(m_dbXLower, m_dbXUpper);
        }
    }
    m_bViewsDirty = true;
    replot(rpQueuedReplot);
}

void ServoCustomPlot::SetChannelCoef(int nChannel, double dbCoef)
{
    // The coefficient is stored even for a channel without a graph.
    m_aData[nChannel & 3].SetCoef(dbCoef);
}

void ServoCustomPlot::SetMaxSamples(qint64 nMax)
{
    // A negative limit counts as 0, and 0 disables trimming in AddSamplePoints.
    m_nMaxSamples = qMax<qint64>(0, nMax);
}

void ServoCustomPlot::ShowDropNote()
{
    const bool bShow = m_nDropped > 0;
    if (bShow) {
        const QString strText
            = tr("已丢弃最早的 %1 个采样点（只保留最近 %2 个）").arg(m_nDropped).arg(m_nMaxSamples);
        // The text is reset only when it changes.
        if (m_pDropNote->text() != strText)
            m_pDropNote->setText(strText);
    }
    m_pDropNote->setVisible(bShow);
}

void ServoCustomPlot::draw(QCPPainter* painter)
{
    // Cheap when nothing changed, because UpdateViews returns early on a clean state at the same
    // width.
    UpdateViews();
    QCustomPlot::draw(painter);
}

void ServoCustomPlot::UpdateViews()
{
    ShowDropNote();
    // One column per pixel of width, so resizing alone also rebuilds the views.
    const int nColumns = qMax(1, width());
    if (!m_bViewsDirty && nColumns == m_nViewColumns)
        return;
    m_bViewsDirty = false;
    m_nViewColumns = nColumns;
    std::vector<double> vecKeys;
    std::vector<double> vecValues;
    QVector<QCPGraphData> vecData;
    for (const auto& entry : qAsConst(m_listChannels)) {
        const QCPRange range = entry.second->keyAxis()->range();
        // A graph gets only what ScopeColumnView returns for the visible key range and column
        // count, never the whole buffer.
        ScopeColumnView(
            m_aData[entry.first], range.lower, range.upper, nColumns, vecKeys, vecValues);
        vecData.resize(int(vecKeys.size()));
        for (int i = 0; i < vecData.size(); ++i)
            vecData[i] = QCPGraphData(vecKeys[size_t(i)], vecValues[size_t(i)]);
        // true tells QCustomPlot that the data is already sorted by key.
        entry.second->data()->set(vecData, true);
    }
}

void ServoCustomPlot::WritePlotData(QTextStream& stream)
{
    for (const auto& entry : qAsConst(m_listChannels)) {
        const ScopeChannelBuffer& buffer = m_aData[entry.first];
        QVector<double> values;
        values.reserve(int(buffer.Size()));
        for (qint64 i = 0; i < buffer.Size(); ++i) {
            const double dbValue = buffer.At(i);
            if (!std::isnan(dbValue)) // a set that missed this channel
                values.append(dbValue);
        }
        // Only values are written, in buffer order, without their keys.
        WritePlotSection(stream, entry.first, entry.second->name(), values);
    }
}

void ServoCustomPlot::SetZoomMode(int nMode)
{
    // WheelZoom reads 1 as x only, 2 as y only and 3 as both; any other mode zooms nothing.
    m_nZoomMode = nMode;
}

void ServoCustomPlot::WheelZoom(QWheelEvent* event)
{
    // Reads the live ranges first, since a drag may have moved the axes since the last sync.
    m_dbXLower = xAxis->range().lower;
    m_dbXUpper = xAxis->range().upper;
    m_dbYLower = yAxis->range().lower;
    m_dbYUpper = yAxis->range().upper;

    const QPointF pos = event->position();
    const double c = xAxis->pixelToCoord(pos.x());
    const double f = yAxis->pixelToCoord(pos.y());
    const QPoint delta = event->angleDelta();
    // A horizontal wheel uses x when y is 0; a delta of 0 in both directions zooms out.
    const int nDelta = delta.y() != 0 ? delta.y() : delta.x();
    const double k = nDelta > 0 ? 0.9 : 1.1;

    if (m_nZoomMode == 1 || m_nZoomMode == 3) {
        // Zooms about the key under the mouse. Example: c 100 with range 0..200 and k 0.9 gives
        // 10..190.
        m_dbXLower = c - (c - m_dbXLower) * k;
        m_dbXUpper = c + (m_dbXUpper - c) * k;
    }
    if (m_nZoomMode == 2 || m_nZoomMode == 3) {
        m_dbYUpper = f + (m_dbYUpper - f) * k;
        m_dbYLower = f - (f - m_dbYLower) * k;
        // The other y axes about the same height on the screen.
        for (QCPAxis* pAxis : ValueAxes()) {
            if (pAxis == yAxis)
                continue;
            const QCPRange range = pAxis->range();
            // Each extra axis zooms about its own value at the mouse's screen height.
            const double g = pAxis->pixelToCoord(pos.y());
            pAxis->setRange(g - (g - range.lower) * k, g + (range.upper - g) * k);
        }
    }
    ApplyRanges();
    // Marking the zoom makes SetupChannels keep this width.
    m_bZoomed = true;
    m_dbZoomedWidth = m_dbXUpper - m_dbXLower;
    replot(rpQueuedReplot);
    SyncRanges();
}

void ServoCustomPlot::AutoScale()
{
    // Margins are 5% of each bound's magnitude, not of the span: m_dbXMin 0 gets no margin, and
    // m_dbXMax 100 becomes 105.
    m_dbXLower = m_dbXMin - qAbs(m_dbXMin) * 0.05;
    m_dbXUpper = m_dbXMax + qAbs(m_dbXMax) * 0.05;
    // With several value axes, each one is fitted to all data of its visible channels.
    if (ValueAxes().size() > 1) {
        FitValueAxes(false);
    } else {
        m_dbYLower = m_dbYMin - qAbs(m_dbYMin) * 0.05;
        m_dbYUpper = m_dbYMax + qAbs(m_dbYMax) * 0.05;
    }
    ApplyRanges();
    replot(rpQueuedReplot);
    SyncRanges();
}

void ServoCustomPlot::PlaceCursor()
{
    // The x readout sits at the cursor key on the lower y bound; the y readout sits at the left x
    // bound on the cursor value.
    m_pTextX->position->setCoords(m_dbCursorX, m_dbYLower);
    m_pTextX->setText(CoordText(m_dbCursorX));
    m_pTextY->position->setCoords(m_dbXLower, m_dbCursorY);
    m_pTextY->setText(CoordText(m_dbCursorY));
    m_pTracer->position->setCoords(m_dbCursorX, m_dbCursorY);
}

void ServoCustomPlot::SyncRanges()
{
    // Stored bounds are read back from the axes, which are the authority after any interaction.
    m_dbXLower = xAxis->range().lower;
    m_dbXUpper = xAxis->range().upper;
    m_dbYLower = yAxis->range().lower;
    m_dbYUpper = yAxis->range().upper;
    ApplyRanges();
    if (m_bCursorShown)
        PlaceCursor();
    replot(rpQueuedReplot);
}

void ServoCustomPlot::SetCursorVisible(bool bOn)
{
    m_pTracer->setVisible(bOn);
    m_pTextX->setText(QString());
    m_pTextY->setText(QString());
    m_bCursorShown = bOn;
    SyncRanges();
}

void ServoCustomPlot::mouseMoveEvent(QMouseEvent* event)
{
    // While a measure cursor is dragged, the move goes only to that cursor, rounded to the nearest
    // key.
    if (m_nDragCursor >= 0) {
        // Cursors sit on samples, so that what they read is what was sent.
        SetMeasureCursor(m_nDragCursor, std::round(xAxis->pixelToCoord(event->localPos().x())));
        return;
    }
    // When set through slot_banmove, this blocks both the base handler's dragging and the
    // crosshair.
    if (m_bBanMove)
        return;
    QCustomPlot::mouseMoveEvent(event);
    SyncRanges();
    if (m_bCursorShown) {
        m_dbCursorX = xAxis->pixelToCoord(event->localPos().x());
        m_dbCursorY = yAxis->pixelToCoord(event->localPos().y());
        PlaceCursor();
        replot(rpQueuedReplot);
    }
}

void ServoCustomPlot::SetFollow(bool bOn)
{
    m_bFollow = bOn;
    replot(rpQueuedReplot);
}

void ServoCustomPlot::FollowData()
{
    FitValueAxes(true);
}

bool ServoCustomPlot::ChannelValueRange(
    const QPair<int, QCPGraph*>& entry, bool bInView, QCPRange& range) const
{
    const ScopeChannelBuffer& buffer = m_aData[entry.first];
    if (buffer.IsEmpty())
        return false;
    qint64 nFrom = 0;
    qint64 nTo = buffer.Size();
    if (bInView) {
        // Every sample in view, also where the graph shows columns.
        const QCPRange view = xAxis->range();
        const double dbFirst = double(buffer.FirstKey());
        // Example: FirstKey 10 and view 12.3..20.7 give indices 3..10, which are keys 13..20; nTo
        // is capped at the buffer size.
        nFrom = qint64(qMax(0.0, std::ceil(view.lower - dbFirst)));
        nTo = qint64(qMin(double(buffer.Size()), std::floor(view.upper - dbFirst) + 1.0));
        if (nFrom >= nTo)
            return false;
    }
    const std::pair<double, double> minMax = buffer.MinMax(nFrom, nTo);
    // A non-finite minimum means there is no number to fit in that stretch.
    if (!std::isfinite(minMax.first))
        return false;
    range = QCPRange(minMax.first, minMax.second);
    return true;
}

void ServoCustomPlot::FitValueAxes(bool bInView)
{
    for (QCPAxis* pAxis : ValueAxes()) {
        bool bAny = false;
        QCPRange total;
        for (const auto& entry : qAsConst(m_listChannels)) {
            QCPRange range;
            // Only visible channels on this axis count; the axis takes the union of their ranges.
            if (entry.second->valueAxis() != pAxis || !entry.second->visible()
                || !ChannelValueRange(entry, bInView, range))
                continue;
            if (bAny)
                total.expand(range);
            else
                total = range;
            bAny = true;
        }
        if (!bAny)
            continue;
        // At least 5% of the span; a flat signal still gets a non-empty range. Example: a constant
        // 2.0 gets a margin of 2e-6.
        const double dbMargin = qMax(total.size() * 0.05, qMax(std::abs(total.upper) * 1e-6, 1e-9));
        pAxis->setRange(total.lower - dbMargin, total.upper + dbMargin);
    }
    // Copying yAxis into the stored bounds keeps the fit through later ApplyRanges calls.
    m_dbYLower = yAxis->range().lower;
    m_dbYUpper = yAxis->range().upper;
}

QList<QCPAxis*> ServoCustomPlot::ValueAxes() const
{
    QList<QCPAxis*> listAxes;
    for (QCPAxis* pAxis : m_apValueAxes) {
        // yAxis is always listed, even when no channel uses it.
        if (pAxis == yAxis || pAxis->visible())
            listAxes.append(pAxis);
    }
    return listAxes;
}

void ServoCustomPlot::SetAxisMode(ScopeAxisMode eMode)
{
    if (eMode == m_eAxisMode)
        return;
    m_eAxisMode = eMode;
    LayoutValueAxes();
    // Channels that changed axis are shown whole (following: what is in view).
    FitValueAxes(m_bFollow);
    replot(rpQueuedReplot);
}

void ServoCustomPlot::SetChannelUnits(const QStringList& listUnits)
{
    m_listUnits = listUnits;
    LayoutValueAxes();
    replot(rpQueuedReplot);
}

void ServoCustomPlot::LayoutValueAxes()
{
    QStringList listUnits;
    for (const auto& entry : qAsConst(m_listChannels))
        listUnits.append(m_listUnits.value(entry.first));
    // One axis slot per enabled channel, in list order, clamped to 0..3 below.
    const QVector<int> vecAxes = ScopeValueAxes(m_eAxisMode, listUnits);
    std::array<QStringList, 4> aNames;
    std::array<QStringList, 4> aUnits;
    std::array<int, 4> anChannel = { -1, -1, -1, -1 };
    for (int i = 0; i < m_listChannels.size(); ++i) {
        const int nAxis = qBound(0, vecAxes.value(i), 3);
        const auto& entry = m_listChannels.at(i);
        QCPAxis* pAxis = m_apValueAxes[nAxis];
        if (entry.second->valueAxis() != pAxis)
            entry.second->setValueAxis(pAxis);
        aNames[nAxis].append(entry.second->name());
        aUnits[nAxis].append(listUnits.at(i));
        // The channel is kept only while the axis has exactly one; a second channel sets it to -1.
        anChannel[nAxis] = aNames[nAxis].size() == 1 ? entry.first : -1;
    }
    // Colouring applies only when slot 1 holds a channel.
    const bool bSeveral = !aNames[1].isEmpty();
    for (int nAxis = 0; nAxis < 4; ++nAxis) {
        QCPAxis* pAxis = m_apValueAxes[nAxis];
        // yAxis is never hidden here.
        if (nAxis > 0)
            pAxis->setVisible(!aNames[nAxis].isEmpty());
        // Beside others, an axis of one channel takes its colour, lightened
        // to be read on the dark ground.
        QColor color = Qt::white;
        if (bSeveral && anChannel[nAxis] >= 0) {
            const QColor channel = ChannelColor(anChannel[nAxis]);
            // Halfway to white: red (1, 0, 0) becomes (1, 0.5, 0.5).
            color = QColor::fromRgbF(
                (channel.redF() + 1) / 2, (channel.greenF() + 1) / 2, (channel.blueF() + 1) / 2);
        }
        QPen pen = AxisPen();
        pen.setColor(color);
        pAxis->setBasePen(pen);
        pAxis->setTickPen(pen);
        pAxis->setSubTickPen(pen);
        pAxis->setTickLabelColor(color);
        pAxis->setLabelColor(color);
        pAxis->setLabel(ScopeAxisLabel(aNames[nAxis], aUnits[nAxis]));
    }
}

QList<STU_SCOPE_CSV_COLUMN> ServoCustomPlot::CsvColumns() const
{
    QList<STU_SCOPE_CSV_COLUMN> listColumns;
    for (const auto& entry : m_listChannels) {
        STU_SCOPE_CSV_COLUMN col;
        col.strName = entry.second->name();
        col.strUnit = m_listUnits.value(entry.first);
        col.data = m_aData[entry.first]; // a snapshot, cheap
        listColumns.append(col);
    }
    return listColumns;
}

void ServoCustomPlot::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Translated labels are rebuilt in the new language.
        UpdateTimeAxis();
        if (m_bMeasure)
            UpdateMeasureReadout();
        replot(rpQueuedReplot);
    }
    QCustomPlot::changeEvent(event);
}

void ServoCustomPlot::UpdateTimeAxis()
{
    const QString strUnit = m_pTimeTicker->UnitFor(xAxis->range());
    const QString strLabel = strUnit.isEmpty()
        ? tr("采样点")
        : tr("时间 (%1)，采样周期 %2")
              .arg(strUnit, FormatScopeTime(m_pTimeTicker->SecondsPerKey()));
    if (xAxis->label() != strLabel)
        xAxis->setLabel(strLabel);
}

void ServoCustomPlot::SetMeasureCursors(bool bOn)
{
    m_bMeasure = bOn;
    // The first time on, the cursors go at one third and two thirds of the view, rounded to keys:
    // 0..300 gives 100 and 200. Later toggles keep their positions.
    if (bOn && !m_bMeasurePlaced) {
        const QCPRange range = xAxis->range();
        m_adbMeasureKey[0] = std::round(range.lower + range.size() / 3);
        m_adbMeasureKey[1] = std::round(range.lower + range.size() * 2 / 3);
        m_bMeasurePlaced = true;
    }
    for (int i = 0; i < 2; ++i) {
        // Two points at the same key make the straight line vertical.
        m_apMeasure[i]->point1->setCoords(m_adbMeasureKey[i], 0);
        m_apMeasure[i]->point2->setCoords(m_adbMeasureKey[i], 1);
        m_apMeasure[i]->setVisible(bOn);
    }
    m_pMeasureText->setVisible(bOn);
    if (bOn)
        UpdateMeasureReadout();
    replot(rpQueuedReplot);
}

void ServoCustomPlot::SetMeasureCursor(int nIndex, double dbKey)
{
    // The index is reduced to 0 or 1.
    nIndex &= 1;
    m_adbMeasureKey[nIndex] = dbKey;
    m_bMeasurePlaced = true;
    m_apMeasure[nIndex]->point1->setCoords(dbKey, 0);
    m_apMeasure[nIndex]->point2->setCoords(dbKey, 1);
    if (m_bMeasure)
        UpdateMeasureReadout();
    replot(rpQueuedReplot);
}

STU_CURSOR_READOUT ServoCustomPlot::MeasureReadout() const
{
    QList<STU_CURSOR_CHANNEL> listChannels;
    for (const auto& entry : m_listChannels) {
        if (entry.second->visible())
            listChannels.append({ entry.second->name(), &m_aData[entry.first] });
    }
    return ReadCursors(listChannels, m_adbMeasureKey[0], m_adbMeasureKey[1],
        m_nPeriod > 0 ? ScopeSecondsPerKey(m_nPeriod) : 1.0);
}

void ServoCustomPlot::UpdateMeasureReadout()
{
    m_pMeasureText->setText(CursorReadoutText(MeasureReadout()));
}

void ServoCustomPlot::mousePressEvent(QMouseEvent* event)
{
    if (m_bMeasure && event->button() == Qt::LeftButton) {
        for (int i = 0; i < 2; ++i) {
            // A press within 6 pixels of a cursor starts dragging it; when both are near, cursor 0
            // wins.
            if (std::abs(xAxis->coordToPixel(m_adbMeasureKey[i]) - event->localPos().x()) <= 6) {
                m_nDragCursor = i;
                event->accept();
                return;
            }
        }
    }
    QCustomPlot::mousePressEvent(event);
}

void ServoCustomPlot::mouseReleaseEvent(QMouseEvent* event)
{
    // The release that ends a drag is not passed on to the base handler.
    if (m_nDragCursor >= 0) {
        m_nDragCursor = -1;
        event->accept();
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

void ServoCustomPlot::SetChannelVisible(int nChannel, bool bOn)
{
    if (m_listChannels.isEmpty())
        return;
    if (QCPGraph* pGraph = GraphOfChannel(nChannel))
        pGraph->setVisible(bOn);
    replot(rpQueuedReplot);
}

void ServoCustomPlot::ApplyScatter(QCPGraph* pGraph, bool bOn)
{
    if (bOn)
        pGraph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle,
            QPen(Qt::black, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin), QBrush(Qt::white),
            9));
    else
        pGraph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone, 6));
}

void ServoCustomPlot::SetScatter(bool bOn)
{
    if (m_listChannels.isEmpty())
        return;
    // Has no effect before SetupChannels has created graphs.
    for (const auto& entry : qAsConst(m_listChannels))
        ApplyScatter(entry.second, bOn);
    replot(rpQueuedReplot);
}
