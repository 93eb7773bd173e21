/*
 * Drives a ServoCustomPlot through its public calls and checks what it keeps and draws: graphs per
 * channel, axis ranges and labels, the per-channel sample buffers, data extents, cursor and
 * measure readouts, and painted pixels. Before every test, init calls NewPlot, so each test starts
 * from a freshly built 800 x 600 plot with default ranges; cleanupTestCase deletes the last one.
 * Most tests first call SetupChannels. They then feed sample sets with AddSamplePoints or keyed
 * points with AddFilePoint(s), and compare the results. Mouse and wheel tests replot first so that
 * pixel and coordinate conversions match the drawn layout.
 */
#include "servocustomplot.h"

#include <QtTest>

// Registers QCPRange and QVector<int> with the meta-type system so they can be columns of the
// data-driven tests and be read back with QFETCH.
Q_DECLARE_METATYPE(QCPRange)
Q_DECLARE_METATYPE(QVector<int>)

namespace {
// Text of every message logged while RecordMessage is installed; the OpenGL test clears it before
// building its plot.
QStringList g_listMessages;
// Handler that was active before RecordMessage, kept so that captured messages still reach it and
// so it can be put back afterwards.
QtMessageHandler g_pPrevHandler = nullptr;

// Records the message and forwards it unchanged, so capturing does not silence the normal test
// output.
void RecordMessage(QtMsgType type, const QMessageLogContext& context, const QString& strMsg)
{
    g_listMessages.append(strMsg);
    if (g_pPrevHandler)
        g_pPrevHandler(type, context, strMsg);
}

// Builds one sample set from a brace list of channel and value pairs, for example {{0, 1.0}, {3,
// 2.0}}.
ScopeSampleList Set(std::initializer_list<ScopeSample> list)
{
    return ScopeSampleList(list);
}

// Wheel event at pos, used as both local and global position, with a vertical angle delta only;
// 120 is one notch, and the zoom rows show that a positive angle zooms in.
QWheelEvent Wheel(const QPointF& pos, int nAngle)
{
    return QWheelEvent(pos, pos, QPoint(), QPoint(0, nAngle), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
}
} // namespace

// The strip chart: set-up, live sets, scrolling, extents, zoom, cursor, file points.
class TstServoCustomPlot : public QObject
{
    Q_OBJECT
    ServoCustomPlot* m_pPlot = nullptr;

    // Replaces the shared plot; the delete is harmless when m_pPlot is null.
    void NewPlot()
    {
        delete m_pPlot;
        m_pPlot = new ServoCustomPlot;
        m_pPlot->resize(800, 600);
        m_pPlot->replot(); // lays out the axis rect for pixel <-> coordinate conversions
    }

private slots:
    // Runs before each test function, so no test sees channels, zoom or cursors left behind by
    // another.
    void init() { NewPlot(); }
    void cleanupTestCase() { delete m_pPlot; }

    // Debian's QCustomPlot has no OpenGL: asking for it must fall back quietly
    // to raster drawing that still paints the plot.
    void openGlFallsBackQuietly()
    {
        // The shared plot is dropped first and the pointer nulled, so only the plot built under
        // the capturing handler can log, and NewPlot at the end does not delete a stale pointer.
        delete m_pPlot;
        m_pPlot = nullptr;
        g_listMessages.clear();
        // The capturing handler is in place only while the plot is constructed: any warning
        // printed then, such as one about OpenGL, lands in g_listMessages and fails the next check
        // with its text.
        g_pPrevHandler = qInstallMessageHandler(RecordMessage);
        auto* pPlot = new ServoCustomPlot;
        qInstallMessageHandler(g_pPrevHandler);
        QVERIFY2(g_listMessages.isEmpty(), qPrintable(g_listMessages.join('\n')));
        // openGl() being false means the plot draws in raster mode.
        QVERIFY(!pPlot->openGl());
        pPlot->resize(400, 300);
        const QImage image = pPlot->toPixmap(400, 300).toImage();
        // A pixel near the top-left corner must be painted (80, 80, 80), showing that the raster
        // path produced a real image.
        QCOMPARE(image.pixelColor(1, 1), QColor(80, 80, 80));
        // qDebug is on again afterwards.
        QVERIFY(QLoggingCategory::defaultCategory()->isDebugEnabled());
        delete pPlot;
        // Puts back a normal shared plot for the tests that follow.
        NewPlot();
    }

    // Defaults before any set-up: x 0..100, y -20..20, four placeholder graphs with the fourth
    // named CH4, no channel mapping yet, and the legend shown.
    void initialState()
    {
        QCOMPARE(m_pPlot->xAxis->range(), QCPRange(0, 100));
        QCOMPARE(m_pPlot->yAxis->range(), QCPRange(-20, 20));
        QCOMPARE(m_pPlot->graphCount(), 4);
        QCOMPARE(m_pPlot->graph(3)->name(), QString("CH4"));
        QVERIFY(m_pPlot->ChannelGraphs().isEmpty());
        QVERIFY(m_pPlot->legend->visible());
    }

    void setupChannels()
    {
        // After the names come one flag for each of channels 0..3, a scatter flag and the period.
        // Only channels 1 and 3 are on here, so two graphs are made, each named from the same
        // index of the name list.
        m_pPlot->SetupChannels({ "a", "Spd", "c", "Pos" }, false, true, false, true, false, 10);
        QCOMPARE(m_pPlot->graphCount(), 2);
        QCOMPARE(m_pPlot->ChannelGraphs().size(), 2);
        QCOMPARE(m_pPlot->ChannelGraphs()[0].first, 1);
        QCOMPARE(m_pPlot->GraphOfChannel(1)->name(), QString("Spd"));
        QCOMPARE(m_pPlot->GraphOfChannel(3)->pen().color(), QColor(Qt::yellow));
        QCOMPARE(m_pPlot->GraphOfChannel(3)->pen().widthF(), 3.0);
        QCOMPARE(m_pPlot->xAxis->range(), QCPRange(0, 50));
        QCOMPARE(m_pPlot->Period(), 10);
    }

    // The x axis keeps sample positions but is ticked and labelled in time:
    // every tick label is its position times the period, in ms for a short
    // view and in s for a long one; period 0 keeps the period from before.
    void timeAxis_data()
    {
        // The period is in tenths of a millisecond: 5 is 0.5 ms per key, 25 is 2.5 ms, and 10000
        // is 1 s, which switches the labels to seconds. perKey is the factor from key to label
        // value.
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("perKey");
        QTest::newRow("0.5 ms") << 5 << "ms" << 0.5;
        QTest::newRow("2.5 ms") << 25 << "ms" << 2.5;
        QTest::newRow("1 s per sample") << 10000 << "s" << 1.0;
        QTest::newRow("0 keeps 1 ms") << 0 << "ms" << 1.0;
    }
    void timeAxis()
    {
        QFETCH(int, period);
        QFETCH(QString, unit);
        QFETCH(double, perKey);
        // A first set-up with period 10 fixes what the period-0 row must keep: 10 tenths, which is
        // 1 ms per key.
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        m_pPlot->SetupChannels({}, true, false, false, false, false, period);
        // Ticks and their labels are computed only by a replot.
        m_pPlot->replot();
        QVERIFY2(m_pPlot->xAxis->label().startsWith(QString("时间 (%1)").arg(unit)),
            qPrintable(m_pPlot->xAxis->label()));
        const QVector<double> ticks = m_pPlot->xAxis->tickVector();
        const QVector<QString> labels = m_pPlot->xAxis->tickVectorLabels();
        // Requires at least three ticks, so the loop checks more than the two ends.
        QVERIFY(ticks.size() >= 3);
        // Each label, read as a number, must equal its tick position times perKey; for example,
        // tick 20 at 2.5 ms per key must read 50.
        for (int i = 0; i < ticks.size(); ++i)
            QVERIFY2(qAbs(labels.at(i).toDouble() - ticks.at(i) * perKey) < 1e-9,
                qPrintable(QString("%1 at %2").arg(labels.at(i)).arg(ticks.at(i))));
    }

    // Cursor readout on a known recording: the values of the samples under
    // the cursors and the time between them, exact; between samples the
    // nearest one; a cursor dragged with the mouse lands on a sample.
    void measureCursors()
    {
        // Spd is 2·i and Pos is 100 − i at key i, at 0.5 ms per key, so every expected value below
        // can be worked out by hand.
        m_pPlot->SetupChannels({ "Spd", "Pos" }, true, true, false, false, false, 5); // 0.5 ms
        for (int i = 0; i < 100; ++i)
            m_pPlot->AddSamplePoints(Set({ { 0, i * 2.0 }, { 1, 100.0 - i } }));
        m_pPlot->SetMeasureCursors(true);
        // Cursor 1 at key 10 reads Spd 20 and Pos 90; cursor 2 at key 30 reads 60 and 70, giving
        // ΔY of 40 and −20.
        m_pPlot->SetMeasureCursor(0, 10);
        m_pPlot->SetMeasureCursor(1, 30);
        STU_CURSOR_READOUT r = m_pPlot->MeasureReadout();
        QCOMPARE(r.listNames, QStringList({ "Spd", "Pos" }));
        QCOMPARE(r.vecValue1, QVector<double>({ 20, 90 }));
        QCOMPARE(r.vecValue2, QVector<double>({ 60, 70 }));
        QCOMPARE(r.vecDelta, QVector<double>({ 40, -20 }));
        // Key 10 × 0.5 ms is 0.005 s. The 20 keys between the cursors are 10 ms, so 1/Δt is 100
        // Hz.
        QVERIFY(qFuzzyCompare(r.adbSeconds[0], 0.005));
        QVERIFY(qFuzzyCompare(r.dbDeltaSeconds, 0.010));
        const QString strText = m_pPlot->MeasureText()->text();
        for (const char* psz : { "C1 5 ms", "C2 15 ms", "Δt 10 ms", "1/Δt 100 Hz",
                 "Spd: 20 → 60   ΔY 40", "Pos: 90 → 70   ΔY -20", "最近采样点" })
            QVERIFY2(strText.contains(QString::fromUtf8(psz)), qPrintable(strText));

        // A position between samples reads the nearest one: 10.6 gives key 11 and Spd 22, while
        // 10.4 gives key 10 and Spd 20.
        m_pPlot->SetMeasureCursor(0, 10.6);
        QCOMPARE(m_pPlot->MeasureReadout().vecValue1.at(0), 22.0);
        m_pPlot->SetMeasureCursor(0, 10.4);
        QCOMPARE(m_pPlot->MeasureReadout().vecValue1.at(0), 20.0);
        // A hidden channel drops out of the readout.
        m_pPlot->SetChannelVisible(1, false);
        QCOMPARE(m_pPlot->MeasureReadout().listNames, QStringList({ "Spd" }));

        // Ranges and layout are settled before pixels are computed from coordinates, so the mouse
        // lands on the intended keys.
        m_pPlot->AutoScale();
        m_pPlot->replot();
        const int nY = m_pPlot->height() / 2;
        const QPoint from(int(m_pPlot->xAxis->coordToPixel(30)), nY);
        const QPoint to(int(m_pPlot->xAxis->coordToPixel(40.3)), nY);
        // Pressing at key 30, where the second cursor stands, grabs that cursor. Releasing at 40.3
        // snaps it to key 40, which reads Spd 80.
        QTest::mousePress(m_pPlot, Qt::LeftButton, Qt::NoModifier, from);
        // A move with the left button held in the buttons state, as during a drag.
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_pPlot, &move);
        QTest::mouseRelease(m_pPlot, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(m_pPlot->MeasureCursor(1), 40.0);
        QCOMPARE(m_pPlot->MeasureReadout().vecValue2.at(0), 80.0);

        // Turning the cursors off also hides the measure text.
        m_pPlot->SetMeasureCursors(false);
        QVERIFY(!m_pPlot->MeasureText()->visible());
    }

    void sampleSets()
    {
        m_pPlot->SetupChannels({}, false, true, false, true, false, 10);
        // One sample for two graphs: the whole set is ignored.
        m_pPlot->AddSamplePoints(Set({ { 1, 5.0 } }));
        // The set with one sample for two graphs was dropped whole and did not advance the set
        // counter.
        QCOMPARE(m_pPlot->SampleCounter(), 0);
        QCOMPARE(m_pPlot->ChannelData(1).Size(), qint64(0));

        m_pPlot->AddSamplePoints(Set({ { 1, 5.0 }, { 3, -7.0 } }));
        // Right count, but channel 0 has no graph: skipped, the set still counts.
        m_pPlot->AddSamplePoints(Set({ { 0, 1.0 }, { 3, 2.0 } }));
        // Each accepted set takes the counter value as its key: the first got key 0 and the second
        // key 1. Channel 3 therefore holds keys 0 and 1, while channel 1 kept only its first
        // value.
        QCOMPARE(m_pPlot->SampleCounter(), 2);
        QCOMPARE(m_pPlot->ChannelData(1).Size(), qint64(1));
        QCOMPARE(m_pPlot->ChannelData(3).Size(), qint64(2));
        QCOMPARE(m_pPlot->ChannelData(3).KeyAt(1), qint64(1));
        QCOMPARE(m_pPlot->ChannelData(3).At(1), 2.0);
        // What is drawn is what was kept.
        m_pPlot->replot();
        // After a replot, the graph holds exactly the buffered points: two, the second with value
        // 2.
        QCOMPARE(m_pPlot->GraphOfChannel(3)->dataCount(), 2);
        QCOMPARE(m_pPlot->GraphOfChannel(3)->data()->at(1)->value, 2.0);
    }

    void scrolling()
    {
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        for (int i = 0; i < 50; ++i)
            m_pPlot->AddSamplePoints(Set({ { 0, double(i) } }));
        // 50 sets fit the initial width of 50 keys, so the view has not moved yet.
        QCOMPARE(m_pPlot->xAxis->range(), QCPRange(0, 50));
        m_pPlot->AddSamplePoints(Set({ { 0, 0.0 } }));
        // The 51st set slides the view by one key and keeps the width at 50.
        QCOMPARE(m_pPlot->xAxis->range(), QCPRange(1, 51));
        // x max follows the counter only past 100.
        QCOMPARE(m_pPlot->DataExtentX(), QCPRange(0, 100));
        for (int i = 0; i < 60; ++i)
            m_pPlot->AddSamplePoints(Set({ { 0, 0.0 } }));
        // 111 sets give keys 0..110; once the last key passes 100, x max follows it.
        QCOMPARE(m_pPlot->DataExtentX().upper, 110.0);
    }

    void extentsAndAutoScale()
    {
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        // With no data, AutoScale fits the default extents x 0..100 and y −20..20 and yields
        // 0..105 and −21..21.
        m_pPlot->AutoScale();
        QCOMPARE(m_pPlot->xAxis->range(), QCPRange(0, 105));
        QCOMPARE(m_pPlot->yAxis->range(), QCPRange(-21, 21));

        m_pPlot->AddSamplePoints(Set({ { 0, 35.0 } }));
        m_pPlot->AddSamplePoints(Set({ { 0, -40.0 } }));
        // The y extent grows to cover the new values −40 and 35.
        QCOMPARE(m_pPlot->DataExtentY(), QCPRange(-40, 35));
        m_pPlot->AutoScale();
        // Each bound ends up 5 % farther from zero: 35 becomes 36.75 and −40 becomes −42.
        QCOMPARE(m_pPlot->yAxis->range().upper, 36.75);
        QCOMPARE(m_pPlot->yAxis->range().lower, -42.0);

        // A new set-up resets the extents.
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        // A new set-up puts the y extent back to the default −20..20.
        QCOMPARE(m_pPlot->DataExtentY(), QCPRange(-20, 20));
    }

    // Which axis each channel goes on, and the axis labels.
    void valueAxes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QVector<int>>("axes");
        // Units in channel order; the last channel has none.
        const QStringList units = { "rpm", "A", "rpm", "" };
        QTest::newRow("shared") << int(ScopeAxisMode::Shared) << units
                                << QVector<int> { 0, 0, 0, 0 };
        // rpm channels 0 and 2 share axis 0 and A gets axis 1; the channel without a unit gets
        // axis 2 of its own instead of sharing.
        QTest::newRow("per unit, unknown unit alone")
            << int(ScopeAxisMode::PerUnit) << units << QVector<int> { 0, 1, 0, 2 };
        // An empty unit and a blank one still end up on separate axes.
        QTest::newRow("per unit, two without unit")
            << int(ScopeAxisMode::PerUnit) << QStringList { "", " ", "V" }
            << QVector<int> { 0, 1, 2 };
        QTest::newRow("per channel")
            << int(ScopeAxisMode::PerChannel) << units << QVector<int> { 0, 1, 2, 3 };
    }
    void valueAxes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, units);
        QFETCH(QVector<int>, axes);
        // ScopeValueAxes returns one axis index per channel, in the order of the units given.
        QCOMPARE(ScopeValueAxes(ScopeAxisMode(mode), units), axes);
    }

    void axisLabels()
    {
        // A single channel gives its name with the unit in brackets, or the name alone if the unit
        // is empty. Several channels give their distinct non-empty units joined by a comma.
        QCOMPARE(ScopeAxisLabel({ "Spd" }, { "rpm" }), QString("Spd (rpm)"));
        QCOMPARE(ScopeAxisLabel({ "Pos" }, { "" }), QString("Pos"));
        QCOMPARE(ScopeAxisLabel({ "Cmd", "Fbk" }, { "rpm", "rpm" }), QString("rpm"));
        QCOMPARE(ScopeAxisLabel({ "Spd", "I", "Pos" }, { "rpm", "A", "" }), QString("rpm, A"));
    }

    // Per unit, encoder counts beside speeds and a current: each axis is fitted
    // to its own channels (all data by AutoScale, what is in view while
    // following), and the legend sits outside the curves.
    void axisPerUnit()
    {
        // All four channels, no scatter; the values make the four ranges differ by orders of
        // magnitude.
        m_pPlot->SetupChannels({ "Cmd", "Fbk", "I", "Pos" }, true, true, true, true, false, 10);
        m_pPlot->SetChannelUnits({ "rpm", "rpm", "A", "p" });
        for (int i = 0; i < 200; ++i)
            m_pPlot->AddSamplePoints(Set(
                { { 0, 1000.0 + i }, { 1, -500.0 + i }, { 2, 0.01 * i }, { 3, 100000.0 * i } }));
        // The default mode is one shared axis.
        QCOMPARE(m_pPlot->ValueAxes().size(), 1);
        m_pPlot->SetAxisMode(ScopeAxisMode::PerUnit);
        const QList<QCPAxis*> axes = m_pPlot->ValueAxes();
        QCOMPARE(axes.size(), 3);
        // Channels 0 and 1 share rpm and stay on the main y axis; the current and the counts each
        // get an axis of their own.
        QCOMPARE(m_pPlot->GraphOfChannel(0)->valueAxis(), m_pPlot->yAxis);
        QCOMPARE(m_pPlot->GraphOfChannel(1)->valueAxis(), m_pPlot->yAxis);
        QCPAxis* pCurrent = m_pPlot->GraphOfChannel(2)->valueAxis();
        QCPAxis* pCounts = m_pPlot->GraphOfChannel(3)->valueAxis();
        QVERIFY(pCurrent != m_pPlot->yAxis && pCounts != m_pPlot->yAxis && pCurrent != pCounts);
        // Two channels on one axis label it with their unit only; a lone channel gets its name and
        // unit.
        QCOMPARE(m_pPlot->yAxis->label(), QString("rpm"));
        QCOMPARE(pCounts->label(), QString("Pos (p)"));
        // Fitted to all samples, 5 % room each side.
        const auto near = [](const QCPRange& a, const QCPRange& b) {
            return qAbs(a.lower - b.lower) < 1e-6 * qMax(1.0, b.size())
                && qAbs(a.upper - b.upper) < 1e-6 * qMax(1.0, b.size());
        };
        // The rpm data spans −500 (Fbk at i = 0) to 1199 (Cmd at i = 199), 1699 wide, so 5 % adds
        // 84.95 on each side. The current spans 0..1.99 and the counts 0..19 900 000 in the same
        // way.
        QVERIFY(near(m_pPlot->yAxis->range(), QCPRange(-500 - 84.95, 1199 + 84.95)));
        QVERIFY(near(pCurrent->range(), QCPRange(-0.0995, 1.99 + 0.0995)));
        QVERIFY(near(pCounts->range(), QCPRange(-995000, 19900000 + 995000)));

        // Following: only the samples in view (the last 50).
        m_pPlot->SetFollow(true);
        // The replot lets follow mode move the view to the newest samples and refit the axes.
        m_pPlot->replot();
        const QCPRange view = m_pPlot->xAxis->range();
        QVERIFY(view.lower > 100);
        // dbFirst is the first whole key in view. The current at key k is 0.01·k, and 5 % of the
        // span 0.01·(last − first) is 0.0005·(last − first).
        const double dbFirst = std::ceil(view.lower);
        const double dbLast = 199;
        QVERIFY2(near(pCurrent->range(),
                     QCPRange(0.01 * dbFirst - 0.0005 * (dbLast - dbFirst),
                         0.01 * dbLast + 0.0005 * (dbLast - dbFirst))),
            qPrintable(QString("%1 %2").arg(pCurrent->range().lower).arg(pCurrent->range().upper)));

        // The legend is not drawn over the curves.
        QVERIFY(!m_pPlot->legend->outerRect().intersects(m_pPlot->axisRect()->rect()));

        // Back to one axis: the others go.
        m_pPlot->SetAxisMode(ScopeAxisMode::Shared);
        // Back in shared mode there is one axis again, every graph is on yAxis, and the extra axes
        // are hidden.
        QCOMPARE(m_pPlot->ValueAxes().size(), 1);
        QCOMPARE(m_pPlot->GraphOfChannel(3)->valueAxis(), m_pPlot->yAxis);
        QVERIFY(!pCounts->visible());
    }

    void wheelZoom_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("angle");
        QTest::addColumn<QCPRange>("xRange");
        QTest::addColumn<QCPRange>("yRange");
        // Mode 1 zooms x, 2 zooms y and 3 both. One notch in scales by 0.9 about x = 10: 10 −
        // 10·0.9 = 1 and 10 + 40·0.9 = 46. Out scales by 1.1, giving −1 and 54. y −20..20 about 0
        // becomes −18..18.
        QTest::newRow("x in") << 1 << 120 << QCPRange(1, 46) << QCPRange(-20, 20);
        QTest::newRow("x out") << 1 << -120 << QCPRange(-1, 54) << QCPRange(-20, 20);
        QTest::newRow("y in") << 2 << 120 << QCPRange(0, 50) << QCPRange(-18, 18);
        QTest::newRow("both in") << 3 << 120 << QCPRange(1, 46) << QCPRange(-18, 18);
    }
    void wheelZoom()
    {
        QFETCH(int, mode);
        QFETCH(int, angle);
        QFETCH(QCPRange, xRange);
        QFETCH(QCPRange, yRange);
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        m_pPlot->SetZoomMode(mode);
        // The wheel sits at key 10 and value 0, which stay fixed during the zoom.
        const QPointF pos(m_pPlot->xAxis->coordToPixel(10), m_pPlot->yAxis->coordToPixel(0));
        QWheelEvent event = Wheel(pos, angle);
        m_pPlot->WheelZoom(&event);
        const QCPRange x = m_pPlot->xAxis->range();
        const QCPRange y = m_pPlot->yAxis->range();
        QVERIFY2(qAbs(x.lower - xRange.lower) < 1e-6 && qAbs(x.upper - xRange.upper) < 1e-6,
            qPrintable(QString("%1 %2").arg(x.lower).arg(x.upper)));
        QVERIFY2(qAbs(y.lower - yRange.lower) < 1e-6 && qAbs(y.upper - yRange.upper) < 1e-6,
            qPrintable(QString("%1 %2").arg(y.lower).arg(y.upper)));

        // Once zoomed, a new set-up keeps the zoomed width.
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        // A new set-up starts again at 0 but keeps the zoomed width, for example 45 after one
        // notch in.
        QVERIFY(qAbs(m_pPlot->xAxis->range().upper - x.size()) < 1e-6);
        QCOMPARE(m_pPlot->xAxis->range().lower, 0.0);
    }

    void cursor()
    {
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        m_pPlot->SetCursorVisible(true);
        QVERIFY(m_pPlot->Cursor()->visible());
        // The mouse moves to key 20, value 5.
        const QPointF pos(m_pPlot->xAxis->coordToPixel(20), m_pPlot->yAxis->coordToPixel(5));
        QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_pPlot, &move);
        QCOMPARE(m_pPlot->XReadout()->text().toDouble(), 20.0);
        QCOMPARE(m_pPlot->YReadout()->text().toDouble(), 5.0);
        // The x readout sits on the lower edge of the y range (−20), the y readout on the left
        // edge of the x range (0).
        QCOMPARE(m_pPlot->XReadout()->position->coords(), QPointF(20, -20)); // lower edge
        QCOMPARE(m_pPlot->YReadout()->position->coords(), QPointF(0, 5)); // left edge

        // Banned moves are ignored.
        m_pPlot->slot_banmove(true);
        const QPointF other(m_pPlot->xAxis->coordToPixel(30), pos.y());
        QMouseEvent moveBanned(
            QEvent::MouseMove, other, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_pPlot, &moveBanned);
        // With moves banned, the readout still shows 20, not 30.
        QCOMPARE(m_pPlot->XReadout()->text().toDouble(), 20.0);
        m_pPlot->slot_banmove(false);

        m_pPlot->SetCursorVisible(false);
        QVERIFY(!m_pPlot->Cursor()->visible());
        // Hiding the cursor clears both readouts, and later moves do not fill them again.
        QVERIFY(m_pPlot->XReadout()->text().isEmpty());
        QVERIFY(m_pPlot->YReadout()->text().isEmpty());
        QApplication::sendEvent(m_pPlot, &move);
        QVERIFY(m_pPlot->XReadout()->text().isEmpty());
    }

    void filePoints()
    {
        m_pPlot->SetupChannels({}, false, true, false, false, false, 0);
        // AddFilePoint takes a channel, key and value. AddFilePoints takes a channel, a first key
        // and values at consecutive keys, here keys 1 and 2, so three points in all.
        m_pPlot->AddFilePoint(1, 0, 3.5);
        m_pPlot->AddFilePoints(1, 1, { 1.0, 50.0 });
        QCOMPARE(m_pPlot->ChannelData(1).Size(), qint64(3));
        QCOMPARE(m_pPlot->DataExtentY().upper, 50.0);
        // No graph for channel 2: only x max and the scrolling move.
        m_pPlot->AddFilePoint(2, 120, 99.0);
        // A point for a channel without a graph is not stored and leaves the y extent alone, but
        // it still raises x max to 120 and moves the view.
        QCOMPARE(m_pPlot->DataExtentX().upper, 120.0);
        QCOMPARE(m_pPlot->DataExtentY().upper, 50.0);
        QCOMPARE(m_pPlot->xAxis->range(), QCPRange(1, 51));
        QCOMPARE(m_pPlot->ChannelData(1).Size(), qint64(3));
        // A run moves the range as far as the same points one by one would.
        m_pPlot->AddFilePoints(1, 51, QVector<double>(10, 0.0));
        // Ten points from key 51 move the view to 10..60.
        QCOMPARE(m_pPlot->xAxis->range(), QCPRange(10, 60));

        // Without any graph, nothing happens at all.
        m_pPlot->SetupChannels({}, false, false, false, false, false, 0);
        m_pPlot->AddFilePoint(0, 500, 1.0);
        // With no channel on, even x max stays at its default of 100.
        QCOMPARE(m_pPlot->DataExtentX().upper, 100.0);
    }

    // A long recording seen whole is drawn per pixel column: the band must
    // still reach from the lowest to the highest value, 3 pixels thick.
    void denseLine()
    {
        // Channels 0 and 1; the checks rely on channel 0 being drawn red and channel 1 blue.
        m_pPlot->SetupChannels({}, true, true, false, false, false, 10);
        const int nPoints = 200000;
        QVector<double> wave(nPoints), flat(nPoints, 5.0);
        // A square wave that switches between +10 and −10 every 7 points, so each pixel column of
        // the whole view covers many switches.
        for (int i = 0; i < nPoints; ++i)
            wave[i] = (i / 7) % 2 ? 10.0 : -10.0;
        m_pPlot->AddFilePoints(0, 0, wave);
        m_pPlot->AddFilePoints(1, 0, flat);
        m_pPlot->xAxis->setRange(0, nPoints);
        m_pPlot->yAxis->setRange(-20, 20);
        // The legend is off so it cannot cover the sampled column.
        m_pPlot->legend->setVisible(false);
        // Rendered at the widget's own size, so coordToPixel of the live plot matches the image.
        const QImage image = m_pPlot->toPixmap(800, 600).toImage();
        const int nX = int(m_pPlot->xAxis->coordToPixel(nPoints / 2));
        QList<int> red, blue;
        // Collects the rows in the middle column that have exactly one of the two channel colours.
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(nX, y);
            if (c == QColor(Qt::red))
                red.append(y);
            else if (c == QColor(Qt::blue))
                blue.append(y);
        }
        QVERIFY(!red.isEmpty());
        // The red band must reach to within 2 pixels of +10 at its top and −10 at its bottom.
        QVERIFY(qAbs(red.first() - m_pPlot->yAxis->coordToPixel(10)) <= 2);
        QVERIFY(qAbs(red.last() - m_pPlot->yAxis->coordToPixel(-10)) <= 2);
        QVERIFY(!blue.isEmpty());
        // The flat line at 5 stays thin, at most 4 rows.
        QVERIFY(blue.size() <= 4);
        QVERIFY(qAbs(blue.first() - m_pPlot->yAxis->coordToPixel(5)) <= 2);
    }

    // A maximum length: every channel keeps its last N sets with their keys,
    // a note on the plot tells how many were dropped, and the next capture
    // starts whole again.
    void maxLengthKeepsTheLastSets()
    {
        // Channels 0 and 2, with a limit of 100 sets.
        m_pPlot->SetupChannels({}, true, false, true, false, false, 10);
        m_pPlot->SetMaxSamples(100);
        for (int i = 0; i < 250; ++i)
            m_pPlot->AddSamplePoints(Set({ { 0, double(i) }, { 2, -double(i) } }));
        // After 250 sets, each channel holds keys 150..249 with the matching values; 250 − 100 =
        // 150 sets were dropped, and the x extent starts at 150.
        for (int k : { 0, 2 }) {
            const ScopeChannelBuffer& data = m_pPlot->ChannelData(k);
            QCOMPARE(data.Size(), qint64(100));
            QCOMPARE(data.FirstKey(), qint64(150));
            QCOMPARE(data.At(0), k == 0 ? 150.0 : -150.0);
            QCOMPARE(data.At(99), k == 0 ? 249.0 : -249.0);
        }
        QCOMPARE(m_pPlot->DroppedSamples(), qint64(150));
        QCOMPARE(m_pPlot->DataExtentX().lower, 150.0);
        m_pPlot->replot();
        QVERIFY(m_pPlot->DropNote()->visible());
        // The note on the plot shows the dropped count.
        QVERIFY2(
            m_pPlot->DropNote()->text().contains("150"), qPrintable(m_pPlot->DropNote()->text()));

        // A new set-up starts a fresh capture: the note is hidden and keys begin at 0 again.
        m_pPlot->SetupChannels({}, true, false, false, false, false, 10);
        m_pPlot->AddSamplePoints(Set({ { 0, 1.0 } }));
        m_pPlot->replot();
        QVERIFY(!m_pPlot->DropNote()->visible());
        QCOMPARE(m_pPlot->ChannelData(0).FirstKey(), qint64(0));
    }

    void visibilityAndScatter()
    {
        m_pPlot->SetChannelVisible(0, false); // no channels yet: nothing, no crash
        m_pPlot->SetupChannels({}, true, false, true, false, true, 10);
        // With the scatter flag on, points are white-filled circles of size 9.
        QCOMPARE(m_pPlot->GraphOfChannel(2)->scatterStyle().shape(), QCPScatterStyle::ssCircle);
        QCOMPARE(m_pPlot->GraphOfChannel(2)->scatterStyle().size(), 9.0);
        QCOMPARE(m_pPlot->GraphOfChannel(2)->scatterStyle().brush().color(), QColor(Qt::white));
        // Turning scatter off gives shape none at size 6.
        m_pPlot->SetScatter(false);
        QCOMPARE(m_pPlot->GraphOfChannel(0)->scatterStyle().shape(), QCPScatterStyle::ssNone);
        QCOMPARE(m_pPlot->GraphOfChannel(0)->scatterStyle().size(), 6.0);
        // Hiding channel 2 leaves channel 0 visible.
        m_pPlot->SetChannelVisible(2, false);
        QVERIFY(!m_pPlot->GraphOfChannel(2)->visible());
        QVERIFY(m_pPlot->GraphOfChannel(0)->visible());
    }
};

QTEST_MAIN(TstServoCustomPlot)
#include "tst_servocustomplot.moc"
