#include "alarmdisplaywidget.h"
#include "mainwindow.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "simprocess.h"
#include "windowfit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// An alarm raised in the simulated drive, as the main window polls it and the
// alarm page shows and resets it.
class TstAlarmWindowSim : public QObject
{
    Q_OBJECT
    SimProcess m_sim;
    QTemporaryDir m_dir;
    QString m_strStartDir;

private slots:
    void initTestCase()
    {
        m_strStartDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path())); // no sysConfig.ini of the build folder
        // 0x0201 is the bundled model's "过流1".
        QVERIFY2(m_sim.Start({ "--still", "--alarm", "0x0201" }), qPrintable(m_sim.Error()));
    }
    void cleanupTestCase()
    {
        ServoManageCtl::GetInstance()->CloseServo();
        QTest::qWait(50);
        QDir::setCurrent(m_strStartDir);
    }

    void alarmShownAndReset()
    {
        MainWindow window;
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
        auto* pManager = ServoManageCtl::GetInstance();
        pManager->SetCommMode("MODBUS");
        QVERIFY(pManager->OpenServo(m_sim.PortPath(), 115200, 0));
        window.OnServoState(true);

        auto* pLabel = window.findChild<QLabel*>("label_Alarm");
        QVERIFY(pLabel);
        QTRY_COMPARE_WITH_TIMEOUT(pLabel->text(), QString("报警状态：过流1"), 5000);

        // Opening the page shows the label's text; later alarms arrive as the name.
        window.ShowAlarmWidget();
        auto* pPage = window.findChild<AlarmDisplayWidget*>();
        QVERIFY(pPage);
        QVERIFY(pPage->windowFlags() & Qt::Dialog);
        QCOMPARE(pPage->size(),
            FitWindowSize(QSize(680, 600), window.screen()->availableGeometry())
                .expandedTo(pPage->minimumSize()));
        auto* pText = pPage->findChild<QLineEdit*>("lineEdit_Text");
        QCOMPARE(pText->text(), QString("报警状态：过流1"));

        // Reset from the page: the poll finds no alarm and clears the page's
        // field along with the status bar, while the page stays open.
        pPage->findChild<QPushButton*>("pushBtn_Remove")->click();
        QTRY_VERIFY_WITH_TIMEOUT(pLabel->text().isEmpty(), 5000);
        QVERIFY(pPage->isVisible());
        QCOMPARE(pText->text(), QString());

        window.ShowAlarmWidget();
        QCOMPARE(window.findChildren<AlarmDisplayWidget*>().size(), 1);
        QVERIFY(pText->text().isEmpty());
        window.OnServoState(false);
    }
};

QTEST_MAIN(TstAlarmWindowSim)
#include "tst_alarmwindowsim.moc"
