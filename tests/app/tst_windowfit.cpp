/*
 * Checks FitWindowSize, which keeps the preferred size where the available screen area has room
 * and shrinks only the sides that do not fit, leaving a margin. An empty area leaves the size
 * unchanged.
 */
#include "windowfit.h"

#include <QtTest>

// Page windows keep their own size where the screen has room and never run off
// a small screen.
class TstWindowFit : public QObject
{
    Q_OBJECT
private slots:
    void fit_data()
    {
        QTest::addColumn<QSize>("preferred");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("room: own size")
            << QSize(880, 800) << QRect(0, 0, 1600, 960) << QSize(880, 800);
        QTest::newRow("1366x768 less a panel: height fitted")
            << QSize(950, 800) << QRect(0, 0, 1366, 728) << QSize(950, 688);
        // 800x576 gives 784x536: 16 off the width and 40 off the height, just as 728 gave 688
        // above.
        QTest::newRow("narrow and low screen")
            << QSize(950, 800) << QRect(0, 24, 800, 576) << QSize(784, 536);
        QTest::newRow("no screen known") << QSize(950, 800) << QRect() << QSize(950, 800);
    }
    void fit()
    {
        QFETCH(QSize, preferred);
        QFETCH(QRect, available);
        QFETCH(QSize, expected);
        QCOMPARE(FitWindowSize(preferred, available), expected);
    }
};

QTEST_GUILESS_MAIN(TstWindowFit)
#include "tst_windowfit.moc"
