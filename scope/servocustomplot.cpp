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
    pAxis->setUpperEnding(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
}

QCPItemText* MakeReadout(QCustomPlot* pPlot, Qt::Alignment align)
{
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
    connect(xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
        [this] { UpdateTimeAxis(); });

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
        if (m_bFollow)
            FollowData();
        if (m_bMeasure)
            UpdateMeasureReadout();
    });

    m_pTriggerMark = new QCPItemStraightLine(this);
    m_pTriggerMark->setPen(QPen(QColor(255, 165, 0), 1, Qt::DashDotLine));
    m_pTriggerMark->point1->setCoords(0, 0);
    m_pTriggerMark->point2->setCoords(0, 1);
    m_pTriggerMark->setVisible(false);

    for (int k = 0; k < 4; ++k) {
        QCPGraph* pGraph = addGraph();
        pGraph->setPen(QPen(ChannelColor(k), 3));
        pGraph->setName(QStringLiteral("CH%1").arg(k + 1));
    }
    legend->setVisible(true);
}

QColor ServoCustomPlot::ChannelColor(int nChannel)
{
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

    m_nSampleCounter = 0;
    m_pTriggerMark->setVisible(false);
    m_dbXLower = 0.0;
    m_dbXUpper = m_bZoomed ? m_dbZoomedWidth : 50.0;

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
    if (bScatter)
        SetScatter(true);

    if (nPeriod != 0) {
        m_nPeriod = nPeriod;
        m_pTimeTicker->SetSecondsPerKey(ScopeSecondsPerKey(nPeriod));
    }

    xAxis->setRange(m_dbXLower, m_dbXUpper);
    UpdateTimeAxis();
    replot(rpQueuedRefresh);
}

void ServoCustomPlot::GrowExtents(double dbValue)
{
    if (dbValue > m_dbYMax)
        m_dbYMax = dbValue;
    if (dbValue < m_dbYMin)
        m_dbYMin = dbValue;
}

void ServoCustomPlot::AddSamplePoints(const ScopeSampleList& samples)
{
    if (samples.size() != m_listChannels.size())
        return;
    const double dbKey = m_nSampleCounter;
    for (const ScopeSample& sample : samples) {
        QCPGraph* pGraph = GraphOfChannel(sample.nChannel);
        if (!pGraph)
            continue;
        GrowExtents(sample.dbValue);
        pGraph->addData(dbKey, sample.dbValue);
    }
    if (m_nSampleCounter > m_dbXMax)
        m_dbXMax = m_nSampleCounter;
    ++m_nSampleCounter;
    if (m_nSampleCounter > m_dbXUpper) {
        m_dbXLower += 1.0;
        m_dbXUpper += 1.0;
        xAxis->setRange(m_dbXLower, m_dbXUpper);
    }
    replot(rpQueuedReplot);
}

void ServoCustomPlot::ShowRecord(const STU_SCOPE_RECORD& stuRecord, int nPre, int nLength)
{
    QVector<QVector<double>> keys(m_listChannels.size());
    QVector<QVector<double>> values(m_listChannels.size());
    m_dbYMin = -20.0;
    m_dbYMax = 20.0;
    for (int j = 0; j < stuRecord.listSets.size(); ++j) {
        const ScopeSampleList& set = stuRecord.listSets.at(j);
        for (const ScopeSample& sample : set) {
            for (int g = 0; g < m_listChannels.size(); ++g) {
                if (m_listChannels.at(g).first != sample.nChannel)
                    continue;
                keys[g].append(double(j - stuRecord.nTrigger));
                values[g].append(sample.dbValue);
                GrowExtents(sample.dbValue);
                break;
            }
        }
    }
    for (int g = 0; g < m_listChannels.size(); ++g)
        m_listChannels.at(g).second->setData(keys.at(g), values.at(g), true);
    m_nSampleCounter = stuRecord.listSets.size();
    m_dbXMin = -nPre;
    m_dbXMax = nLength - nPre - 1;
    m_dbXLower = -nPre;
    m_dbXUpper = nLength - nPre;
    xAxis->setRange(m_dbXLower, m_dbXUpper);
    m_pTriggerMark->setVisible(true);
    replot(rpQueuedReplot);
}

void ServoCustomPlot::AddFilePoint(int nChannel, int nIdx, double dbValue)
{
    AddFilePoints(nChannel, nIdx, QVector<double>(1, dbValue));
}

void ServoCustomPlot::AddFilePoints(int nChannel, int nFirstIdx, const QVector<double>& values)
{
    if (m_listChannels.isEmpty() || values.isEmpty())
        return;
    QCPGraph* pGraph = GraphOfChannel(nChannel);
    QVector<double> keys;
    if (pGraph)
        keys.reserve(values.size());
    const double dbXUpperBefore = m_dbXUpper;
    for (int i = 0; i < values.size(); ++i) {
        const double dbKey = double(nFirstIdx) + i;
        if (pGraph) {
            GrowExtents(values.at(i));
            keys.append(dbKey);
        }
        if (dbKey > m_dbXMax)
            m_dbXMax = dbKey;
        if (dbKey > m_dbXUpper) {
            m_dbXLower += 1.0;
            m_dbXUpper += 1.0;
        }
    }
    if (pGraph)
        pGraph->addData(keys, values, true);
    if (m_dbXUpper != dbXUpperBefore)
        xAxis->setRange(m_dbXLower, m_dbXUpper);
    replot(rpQueuedReplot);
}

void ServoCustomPlot::WritePlotData(QTextStream& stream)
{
    for (const auto& entry : qAsConst(m_listChannels)) {
        QVector<double> values;
        const QSharedPointer<QCPGraphDataContainer> data = entry.second->data();
        values.reserve(data->size());
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            values.append(it->value);
        WritePlotSection(stream, entry.first, entry.second->name(), values);
    }
}

void ServoCustomPlot::SetZoomMode(int nMode)
{
    m_nZoomMode = nMode;
}

void ServoCustomPlot::WheelZoom(QWheelEvent* event)
{
    m_dbXLower = xAxis->range().lower;
    m_dbXUpper = xAxis->range().upper;
    m_dbYLower = yAxis->range().lower;
    m_dbYUpper = yAxis->range().upper;

    const QPointF pos = event->position();
    const double c = xAxis->pixelToCoord(pos.x());
    const double f = yAxis->pixelToCoord(pos.y());
    const QPoint delta = event->angleDelta();
    const int nDelta = delta.y() != 0 ? delta.y() : delta.x();
    const double k = nDelta > 0 ? 0.9 : 1.1;

    if (m_nZoomMode == 1 || m_nZoomMode == 3) {
        m_dbXLower = c - (c - m_dbXLower) * k;
        m_dbXUpper = c + (m_dbXUpper - c) * k;
    }
    if (m_nZoomMode == 2 || m_nZoomMode == 3) {
        m_dbYUpper = f + (m_dbYUpper - f) * k;
        m_dbYLower = f - (f - m_dbYLower) * k;
    }
    ApplyRanges();
    m_bZoomed = true;
    m_dbZoomedWidth = m_dbXUpper - m_dbXLower;
    replot(rpQueuedReplot);
    SyncRanges();
}

void ServoCustomPlot::AutoScale()
{
    m_dbXLower = m_dbXMin - qAbs(m_dbXMin) * 0.05;
    m_dbXUpper = m_dbXMax + qAbs(m_dbXMax) * 0.05;
    m_dbYLower = m_dbYMin - qAbs(m_dbYMin) * 0.05;
    m_dbYUpper = m_dbYMax + qAbs(m_dbYMax) * 0.05;
    ApplyRanges();
    replot(rpQueuedReplot);
    SyncRanges();
}

void ServoCustomPlot::PlaceCursor()
{
    m_pTextX->position->setCoords(m_dbCursorX, m_dbYLower);
    m_pTextX->setText(CoordText(m_dbCursorX));
    m_pTextY->position->setCoords(m_dbXLower, m_dbCursorY);
    m_pTextY->setText(CoordText(m_dbCursorY));
    m_pTracer->position->setCoords(m_dbCursorX, m_dbCursorY);
}

void ServoCustomPlot::SyncRanges()
{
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
    if (m_nDragCursor >= 0) {
        // Cursors sit on samples, so that what they read is what was sent.
        SetMeasureCursor(m_nDragCursor, std::round(xAxis->pixelToCoord(event->localPos().x())));
        return;
    }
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
    bool bAny = false;
    QCPRange total;
    for (const auto& entry : qAsConst(m_listChannels)) {
        if (!entry.second->visible())
            continue;
        bool bFound = false;
        const QCPRange range = entry.second->getValueRange(bFound, QCP::sdBoth, xAxis->range());
        if (!bFound)
            continue;
        if (bAny)
            total.expand(range);
        else
            total = range;
        bAny = true;
    }
    if (!bAny)
        return;
    const double dbMargin = qMax(total.size() * 0.05, 1e-9);
    yAxis->setRange(total.lower - dbMargin, total.upper + dbMargin);
    m_dbYLower = yAxis->range().lower;
    m_dbYUpper = yAxis->range().upper;
}

QList<STU_SCOPE_CSV_COLUMN> ServoCustomPlot::CsvColumns() const
{
    QList<STU_SCOPE_CSV_COLUMN> listColumns;
    for (const auto& entry : m_listChannels) {
        STU_SCOPE_CSV_COLUMN col;
        col.strName = entry.second->name();
        const QSharedPointer<QCPGraphDataContainer> data = entry.second->data();
        col.vecKeys.reserve(data->size());
        col.vecValues.reserve(data->size());
        for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
            col.vecKeys.append(it->key);
            col.vecValues.append(it->value);
        }
        listColumns.append(col);
    }
    return listColumns;
}

void ServoCustomPlot::UpdateTimeAxis()
{
    const QString strUnit = m_pTimeTicker->UnitFor(xAxis->range());
    const QString strLabel = strUnit.isEmpty()
        ? QStringLiteral("采样点")
        : QStringLiteral("时间 (%1)，采样周期 %2")
              .arg(strUnit, FormatScopeTime(m_pTimeTicker->SecondsPerKey()));
    if (xAxis->label() != strLabel)
        xAxis->setLabel(strLabel);
}

void ServoCustomPlot::SetMeasureCursors(bool bOn)
{
    m_bMeasure = bOn;
    if (bOn && !m_bMeasurePlaced) {
        const QCPRange range = xAxis->range();
        m_adbMeasureKey[0] = std::round(range.lower + range.size() / 3);
        m_adbMeasureKey[1] = std::round(range.lower + range.size() * 2 / 3);
        m_bMeasurePlaced = true;
    }
    for (int i = 0; i < 2; ++i) {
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
            listChannels.append({ entry.second->name(), entry.second->data() });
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
    for (const auto& entry : qAsConst(m_listChannels))
        ApplyScatter(entry.second, bOn);
    replot(rpQueuedReplot);
}
