// Triggering on the received sets: where the edge is found, what a record
// holds around it, the hysteresis, and the modes.
#include "scopetrigger.h"

#include <QtTest>

namespace {
QList<ScopeSampleList> Sets(const QVector<double>& values, int nChannel = 1)
{
    QList<ScopeSampleList> listSets;
    for (double v : values)
        listSets.append({ { 0, -v }, { nChannel, v } });
    return listSets;
}

double SourceValue(const ScopeSampleList& set)
{
    return set.at(1).dbValue;
}

STU_SCOPE_TRIGGER Settings(ScopeTriggerMode eMode, ScopeTriggerEdge eEdge, double dbLevel,
    int nLength, int nPrePercent, double dbHyst = 0.0)
{
    STU_SCOPE_TRIGGER stu;
    stu.eMode = eMode;
    stu.nChannel = 1;
    stu.eEdge = eEdge;
    stu.dbLevel = dbLevel;
    stu.nLength = nLength;
    stu.nPrePercent = nPrePercent;
    stu.dbHysteresis = dbHyst;
    return stu;
}
} // namespace

Q_DECLARE_METATYPE(ScopeTriggerEdge)

class TstScopeTrigger : public QObject
{
    Q_OBJECT
private slots:
    // The trigger set is the first on or past the level after the signal was on
    // the other side; the record has the pre-trigger share before it.
    void edgeFound_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<ScopeTriggerEdge>("edge");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("triggerValueIndex");
        // 20 sets before the edge fill the buffer of 2 (20 % of 10).
        QVector<double> rampUp;
        for (int i = 0; i < 40; ++i)
            rampUp.append(i - 20.0);
        QTest::newRow("rising, edge exactly on a set")
            << rampUp << ScopeTriggerEdge::Rising << 0.0 << 20;
        QTest::newRow("rising, between sets") << rampUp << ScopeTriggerEdge::Rising << 0.5 << 21;
        QVector<double> rampDown;
        for (double v : rampUp)
            rampDown.append(-v);
        QTest::newRow("falling") << rampDown << ScopeTriggerEdge::Falling << -3.0 << 23;
        // Starting above the level is no rising edge: it must go below first.
        QVector<double> startHigh = { 5, 5, 5, -1, -1, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 };
        QTest::newRow("starts on the far side")
            << startHigh << ScopeTriggerEdge::Rising << 1.0 << 6;
    }
    void edgeFound()
    {
        QFETCH(QVector<double>, values);
        QFETCH(ScopeTriggerEdge, edge);
        QFETCH(double, level);
        QFETCH(int, triggerValueIndex);
        ScopeTrigger trigger;
        trigger.Reset(Settings(ScopeTriggerMode::Normal, edge, level, 10, 20));
        QList<STU_SCOPE_RECORD> listRecords;
        trigger.Feed(Sets(values), listRecords);
        QCOMPARE(listRecords.size(), 1);
        const STU_SCOPE_RECORD& rec = listRecords.first();
        QCOMPARE(rec.listSets.size(), 10);
        QCOMPARE(rec.nTrigger, 2);
        // The sets are the stream's own, in order, around the trigger set.
        for (int i = 0; i < rec.listSets.size(); ++i)
            QCOMPARE(SourceValue(rec.listSets.at(i)), values.at(triggerValueIndex - 2 + i));
    }

    // A trigger before the pre-trigger buffer is full: fewer sets before the
    // edge, the part after it is whole.
    void triggerBeforeBufferFull()
    {
        ScopeTrigger trigger;
        trigger.Reset(Settings(ScopeTriggerMode::Normal, ScopeTriggerEdge::Rising, 0.0, 100, 50));
        QList<STU_SCOPE_RECORD> listRecords;
        QVector<double> values = { -1, -1, 1 };
        for (int i = 0; i < 60; ++i)
            values.append(1);
        trigger.Feed(Sets(values), listRecords);
        QCOMPARE(listRecords.size(), 1);
        QCOMPARE(listRecords.first().nTrigger, 2);
        QCOMPARE(listRecords.first().listSets.size(), 52);
        QCOMPARE(SourceValue(listRecords.first().listSets.at(2)), 1.0);
    }

    // Noise around the level: without hysteresis every wiggle is an edge;
    // with it only the real edges count. Normal re-arms, Single stops.
    void hysteresisAndModes()
    {
        QVector<double> values;
        for (int nEdge = 0; nEdge < 3; ++nEdge) {
            for (int i = 0; i < 20; ++i)
                values.append(-5.0);
            for (int i = 0; i < 40; ++i)
                values.append(i % 2 ? 0.3 : -0.3); // noise straddling level 0
            for (int i = 0; i < 20; ++i)
                values.append(5.0);
        }
        const auto count = [&](ScopeTriggerMode eMode, double dbHyst) {
            ScopeTrigger trigger;
            trigger.Reset(Settings(eMode, ScopeTriggerEdge::Rising, 0.0, 4, 25, dbHyst));
            QList<STU_SCOPE_RECORD> listRecords;
            trigger.Feed(Sets(values), listRecords);
            return listRecords;
        };
        QCOMPARE(count(ScopeTriggerMode::Normal, 1.0).size(), 3);
        QVERIFY(count(ScopeTriggerMode::Normal, 0.0).size() > 20);
        const QList<STU_SCOPE_RECORD> listSingle = count(ScopeTriggerMode::Single, 1.0);
        QCOMPARE(listSingle.size(), 1);
        // Each real edge is found where the noise first reaches the level.
        QCOMPARE(SourceValue(listSingle.first().listSets.at(listSingle.first().nTrigger)), 0.3);
        QCOMPARE(SourceValue(listSingle.first().listSets.at(0)), -0.3);
    }

    // A set without the source channel neither arms nor fires.
    void sourceMissing()
    {
        ScopeTrigger trigger;
        trigger.Reset(Settings(ScopeTriggerMode::Single, ScopeTriggerEdge::Rising, 0.0, 4, 0));
        QList<STU_SCOPE_RECORD> listRecords;
        trigger.Feed(Sets({ -1, 1, -1, 1 }, 2), listRecords);
        QVERIFY(listRecords.isEmpty());
        QVERIFY(!trigger.IsRecording());
    }
};

QTEST_MAIN(TstScopeTrigger)
#include "tst_scopetrigger.moc"
