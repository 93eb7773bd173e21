#include "scopebuffer.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// Values of key k in the ring tests.
double RingValue(qint64 k)
{
    return double(k % 40000 - 20000) * 0.1;
}
} // namespace

// A channel's compact sample store: exact values, min/max over ranges, the
// ring of the last N samples, snapshots, and the columns the plot draws.
class TstScopeBuffer : public QObject
{
    Q_OBJECT

private slots:
    // Whatever is appended comes back bit for bit, whether the chunk keeps
    // integers (with the coef, or as hundredths) or has to fall back to doubles
    // half-way, across chunk ends.
    void valuesComeBackExactly_data()
    {
        QTest::addColumn<double>("coef");
        QTest::addColumn<bool>("hasCoef");
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<bool>("compact"); // 4 bytes and a bit per value, not 8
        QVector<double> i16;
        for (qint64 n : { -32768, -1, 0, 1, 12345, 32767 })
            i16.append(double(n) * 0.1);
        QTest::newRow("I16 times 0.1") << 0.1 << true << i16 << true;
        QVector<double> i32;
        for (qint64 n : { qint64(-2147483647), qint64(-65535), qint64(0), qint64(39300000),
                 qint64(2147483646) })
            i32.append(double(n) * 1.0);
        QTest::newRow("I32 times 1") << 1.0 << true << i32 << true;
        QTest::newRow("coef 0") << 0.0 << true << QVector<double> { 0.0, 0.0 } << true;
        QTest::newRow("file values, two decimals")
            << 0.0 << false << QVector<double> { 12.34, -3.0, 0.01, -21474836.46, 0.3 } << true;
        QTest::newRow("file values, whole numbers beyond hundredths")
            << 0.0 << false << QVector<double> { 0.0, -3.0, 406000131.0, 2147483647.0 } << true;
        QTest::newRow("U32 beyond 32 bits, thirds, zero signs, huge")
            << 1.0 << true
            << QVector<double> { 1.0, 4294967295.0, 1.0 / 3, -0.0, 1e300, -5e-324, 7.0 } << false;
    }
    void valuesComeBackExactly()
    {
        QFETCH(double, coef);
        QFETCH(bool, hasCoef);
        QFETCH(QVector<double>, values);
        QFETCH(bool, compact);
        ScopeChannelBuffer buffer;
        if (hasCoef)
            buffer.SetCoef(coef);
        // Enough rounds to fill more than one chunk.
        const qint64 nRounds = ScopeChannelBuffer::kChunkValues / values.size() + 2;
        for (qint64 r = 0; r < nRounds; ++r)
            buffer.Append(values.constData(), values.size());
        QCOMPARE(buffer.Size(), nRounds * values.size());
        for (qint64 i = 0; i < buffer.Size(); ++i) {
            const double dbWant = values.at(int(i % values.size()));
            if (!SameBits(buffer.At(i), dbWant))
                QFAIL(qPrintable(QString("value %1: %2 instead of %3")
                                     .arg(i)
                                     .arg(buffer.At(i), 0, 'g', 17)
                                     .arg(dbWant, 0, 'g', 17)));
        }
        // Room for one chunk more than the values may be held already.
        if (compact)
            QVERIFY(
                buffer.MemoryBytes() < (buffer.Size() + ScopeChannelBuffer::kChunkValues) * 9 / 2);
        else
            QVERIFY(buffer.MemoryBytes() >= buffer.Size() * 8);
    }

    // A drive value that does not fit the coef in the middle of a chunk: the
    // values before and after it stay exact.
    void misfitInTheMiddle()
    {
        ScopeChannelBuffer buffer;
        buffer.SetCoef(0.1);
        for (int i = 0; i < 100; ++i)
            buffer.Append(i * 0.1);
        buffer.Append(0.123456789);
        buffer.Append(std::numeric_limits<double>::quiet_NaN());
        buffer.Append(5 * 0.1);
        QCOMPARE(buffer.At(99), 99 * 0.1);
        QCOMPARE(buffer.At(100), 0.123456789);
        QVERIFY(std::isnan(buffer.At(101)));
        QCOMPARE(buffer.At(102), 5 * 0.1);
        const auto minMax = buffer.MinMax(0, buffer.Size()); // the gap takes no part
        QCOMPARE(minMax.first, 0.0);
        QCOMPARE(minMax.second, 99 * 0.1);
    }

    // Min and max of any range, over block and chunk ends, equal a plain scan,
    // also after the oldest values were dropped.
    void minMaxOfRanges()
    {
        ScopeChannelBuffer buffer;
        buffer.SetCoef(0.5);
        QVector<double> plain;
        QRandomGenerator rng(7);
        for (int i = 0; i < 3 * ScopeChannelBuffer::kChunkValues + 123; ++i) {
            const double dbValue = (int(rng.bounded(20001)) - 10000) * 0.5;
            buffer.Append(dbValue);
            plain.append(dbValue);
        }
        buffer.KeepLast(buffer.Size() - 1000);
        plain.remove(0, 1000);
        for (int t = 0; t < 300; ++t) {
            qint64 a = rng.bounded(int(buffer.Size()));
            qint64 b = rng.bounded(int(buffer.Size()));
            if (t < 5) // a few short ones inside one block
                b = a + t;
            if (a > b)
                std::swap(a, b);
            ++b;
            if (b > buffer.Size())
                continue;
            const auto range = std::minmax_element(plain.begin() + a, plain.begin() + b);
            const auto minMax = buffer.MinMax(a, b);
            QCOMPARE(minMax.first, *range.first);
            QCOMPARE(minMax.second, *range.second);
        }
    }

    // A maximum length keeps exactly the last N samples with their keys,
    // however the appends and the drops interleave.
    void ringKeepsExactlyTheLastN_data()
    {
        QTest::addColumn<qint64>("keep");
        QTest::addColumn<int>("perAppend");
        QTest::newRow("one chunk and a bit, set by set")
            << qint64(ScopeChannelBuffer::kChunkValues + 7) << 1;
        QTest::newRow("less than a block, in bursts") << qint64(50) << 1000;
        QTest::newRow("three chunks, in odd bursts")
            << qint64(3 * ScopeChannelBuffer::kChunkValues) << 4097;
    }
    void ringKeepsExactlyTheLastN()
    {
        QFETCH(qint64, keep);
        QFETCH(int, perAppend);
        ScopeChannelBuffer buffer;
        buffer.SetCoef(0.1);
        const qint64 nTotal = 5 * ScopeChannelBuffer::kChunkValues + 999;
        qint64 nDropped = 0;
        for (qint64 k = 0; k < nTotal;) {
            for (int i = 0; i < perAppend && k < nTotal; ++i, ++k)
                buffer.Append(RingValue(k));
            nDropped += buffer.KeepLast(keep);
        }
        QCOMPARE(buffer.Size(), keep);
        QCOMPARE(nDropped, nTotal - keep);
        QCOMPARE(buffer.FirstKey(), nTotal - keep);
        for (qint64 i = 0; i < buffer.Size(); ++i) {
            if (buffer.At(i) != RingValue(buffer.KeyAt(i)))
                QFAIL(qPrintable(QString("value %1 of key %2").arg(i).arg(buffer.KeyAt(i))));
        }
        // Not more than the kept values and the two chunks they may straddle.
        QVERIFY(buffer.MemoryBytes() < (keep + 2 * ScopeChannelBuffer::kChunkValues) * 5);
    }

    // A copy is a snapshot: what the owner appends or drops later is not in it.
    void copyIsASnapshot()
    {
        ScopeChannelBuffer buffer;
        for (int i = 0; i < 100; ++i)
            buffer.Append(i);
        const ScopeChannelBuffer snapshot = buffer;
        for (int i = 0; i < 100; ++i)
            buffer.Append(-i);
        buffer.KeepLast(10);
        QCOMPARE(snapshot.Size(), qint64(100));
        QCOMPARE(snapshot.At(99), 99.0);
        QCOMPARE(buffer.At(9), -99.0);
    }

    // Keys skipped by AppendAt are gaps; a first key may be negative (a
    // triggered record starts before its edge).
    void appendAtKeys()
    {
        ScopeChannelBuffer buffer;
        buffer.AppendAt(-3, 1.0);
        buffer.AppendAt(-1, 2.0);
        buffer.AppendAt(-1, 9.0); // already there
        QCOMPARE(buffer.FirstKey(), qint64(-3));
        QCOMPARE(buffer.Size(), qint64(3));
        QVERIFY(std::isnan(buffer.At(1)));
        QCOMPARE(buffer.At(2), 2.0);
    }

    // What the plot draws: every sample while there are few per column, else
    // per column (aligned to the keys) its first, smallest, largest and last
    // sample, so that every peak shows.
    void columnView()
    {
        ScopeChannelBuffer buffer;
        buffer.Clear(-10);
        for (int i = 0; i < 100; ++i)
            buffer.Append(i * 2.0);
        std::vector<double> keys;
        std::vector<double> values;
        ScopeColumnView(buffer, 5, 20, 100, keys, values);
        QCOMPARE(keys.size(), size_t(18)); // keys 4..21: one beyond each edge
        QCOMPARE(keys.front(), 4.0);
        QCOMPARE(values.front(), 28.0);
        ScopeColumnView(buffer, 1000, 2000, 100, keys, values);
        QCOMPARE(keys.size(), size_t(1)); // the last sample, the line's way out
        QCOMPARE(keys.front(), 89.0);

        ScopeChannelBuffer dense;
        QVector<double> plain;
        QRandomGenerator rng(3);
        for (int i = 0; i < 1000000; ++i) {
            plain.append(rng.bounded(1000.0) * (i == 777777 ? 10 : 1));
            dense.Append(plain.last());
        }
        const int nColumns = 800;
        ScopeColumnView(dense, 0, 999999, nColumns, keys, values);
        QVERIFY(keys.size() <= size_t(4 * (nColumns + 1)));
        QVERIFY(std::is_sorted(keys.begin(), keys.end()));
        QCOMPARE(*std::max_element(values.begin(), values.end()),
            *std::max_element(plain.begin(), plain.end()));
        const qint64 nStep = (1000000 + nColumns - 1) / nColumns;
        for (size_t i = 0; i < keys.size(); ++i) {
            const qint64 nCol = qint64(keys[i]) / nStep;
            const auto range = std::minmax_element(plain.begin() + nCol * nStep,
                plain.begin() + qMin<qint64>(plain.size(), (nCol + 1) * nStep));
            QVERIFY(values[i] >= *range.first && values[i] <= *range.second);
        }
    }
};

QTEST_MAIN(TstScopeBuffer)
#include "tst_scopebuffer.moc"
