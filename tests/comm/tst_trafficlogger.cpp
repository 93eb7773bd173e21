// The traffic record: its line format, appending, a file that cannot be
// written, and whole lines when two threads write at once.
#include "trafficlogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TstTrafficLogger : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat()
    {
        const QDateTime time(QDate(2026, 12, 17), QTime(15, 11, 10, 7));
        // Timestamps print to the millisecond as yyyy-MM-dd HH:mm:ss.zzz. Out prints TX and In
        // prints RX, then the bytes follow as space-separated lower-case hex.
        QCOMPARE(TrafficLogger::FormatBytes(
                     time, TrafficLogger::Out, QByteArray::fromHex("010320010001de0a")),
            QStringLiteral("2026-12-17 15:11:10.007 TX 01 03 20 01 00 01 de 0a"));
        // The optional last argument prints after the direction as lower-case hex padded to at
        // least three digits: 0x9 gives 009 and 0x1ABCDEF gives 1abcdef. With no bytes, nothing
        // follows it.
        QCOMPARE(TrafficLogger::FormatBytes(
                     time, TrafficLogger::In, QByteArray::fromHex("0103021234000000"), 0x9),
            QStringLiteral("2026-12-17 15:11:10.007 RX 009 01 03 02 12 34 00 00 00"));
        QCOMPARE(TrafficLogger::FormatBytes(time, TrafficLogger::In, QByteArray(), 0x1ABCDEF),
            QStringLiteral("2026-12-17 15:11:10.007 RX 1abcdef"));
        // Notes put "--" where byte lines have the direction.
        QCOMPARE(TrafficLogger::FormatNote(time, QStringLiteral("no answer in 400 ms")),
            QStringLiteral("2026-12-17 15:11:10.007 -- no answer in 400 ms"));
    }

    void appendsAndRefusesUnwritable()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath(QStringLiteral("t.log"));
        // Two loggers open the same path in turn and write one line each. Finding two newlines
        // afterwards shows that Open appends rather than truncates.
        for (int i = 0; i < 2; ++i) {
            TrafficLogger log;
            QVERIFY(log.Open(strPath));
            log.Record(TrafficLogger::Out, QByteArray::fromHex("0a"));
        }
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 2);

        TrafficLogger bad;
        // A directory that does not exist makes Open fail and sets ErrorString.
        QVERIFY(!bad.Open(dir.filePath(QStringLiteral("missing/t.log"))));
        QVERIFY(!bad.ErrorString().isEmpty());
        bad.Note(QStringLiteral("nowhere")); // writes nothing, does not crash
    }

    void twoThreadsWriteWholeLines()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath(QStringLiteral("t.log"));
        TrafficLogger log;
        QVERIFY(log.Open(strPath));
        constexpr int kLines = 2000;
        const QByteArray baA(16, '\xaa'), baB(16, '\xbb');
        // The lambda captures log by reference, so the worker and this thread both call Record on
        // one logger.
        QThread* pThread = QThread::create([&] {
            for (int i = 0; i < kLines; ++i)
                log.Record(TrafficLogger::In, baA);
        });
        pThread->start();
        for (int i = 0; i < kLines; ++i)
            log.Record(TrafficLogger::Out, baB);
        QVERIFY(pThread->wait(10000));
        delete pThread;
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        int nIn = 0, nOut = 0;
        for (const QByteArray& baLine : lines) {
            if (baLine.isEmpty())
                continue;
            // A line counts only if it ends with one writer's full 16 bytes with nothing between
            // the direction and the bytes. A line mixing the two writers, or a torn one, reaches
            // QFAIL.
            if (baLine.endsWith(" RX " + baA.toHex(' ')))
                ++nIn;
            else if (baLine.endsWith(" TX " + baB.toHex(' ')))
                ++nOut;
            else
                QFAIL(baLine.constData());
        }
        // Exact counts show that no line was lost, as well as none broken.
        QCOMPARE(nIn, kLines);
        QCOMPARE(nOut, kLines);
    }
};

QTEST_GUILESS_MAIN(TstTrafficLogger)
#include "tst_trafficlogger.moc"
