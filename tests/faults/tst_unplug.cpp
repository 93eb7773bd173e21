// The drive's port goes away while the status page polls it and comes back
// under the same name (the simulated drive stopped and started anew): the main
// window reports the loss, and the link reopens by itself unless the firmware
// update window keeps it from doing so.
#include "mainwindow.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "simprocess.h"
#include "statusdisplaywidget.h"

#include <QLabel>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "groupform.h"

class TstUnplug : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_strPort; // the name the tool knows the port by

    // The port appears under its name (as a USB adapter's device node does).
    bool Plug(SimProcess& sim)
    {
        if (!sim.Start({ "--still" }))
            return false;
        QFile::remove(m_strPort);
        return QFile::link(sim.PortPath(), m_strPort);
    }
    void Unplug(SimProcess& sim)
    {
        sim.Stop();
        QFile::remove(m_strPort);
    }
    static QString LinkText(MainWindow& window)
    {
        return window.findChild<QLabel*>("label_Link")->text();
    }

    // Connects from the tool bar and watches one status value of the drive.
    StatusDisplayWidget* ConnectAndPoll(MainWindow& window)
    {
        window.findChild<QToolButton*>("toolBtn_Connect")->click();
        if (!ServoManageCtl::GetInstance()->IsServoOpen())
            return nullptr;
        window.ShowStatusWidget();
        auto* pPage = window.findChild<StatusDisplayWidget*>();
        if (!pPage || !pPage->GroupBox(4))
            return nullptr;
        auto* pModel = qobject_cast<QStandardItemModel*>(pPage->GroupBox(4)->TableView()->model());
        pModel->item(0, 0)->setCheckState(Qt::Checked);
        return pPage;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The store lists the models beside the program.
        const QString strFolder = QCoreApplication::applicationDirPath() + "/servodata";
        QVERIFY(QDir().mkpath(strFolder));
        QFile::remove(strFolder + "/TV-S200.xml");
        QVERIFY(QFile::copy(SimProcess::BundledModel(), strFolder + "/TV-S200.xml"));
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_strPort = m_dir.filePath("ttyServoUnplug");
        QSettings ini("sysConfig.ini", QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        ini.setIniCodec("UTF-8");
#endif
        ini.setValue("ServoInfo/DevModel", "TV-S200");
        ini.setValue("ServoInfo/DevType", "MODBUS");
        ini.setValue("ServoInfo/DevPort", m_strPort);
        ini.setValue("ServoInfo/DevBaud", 115200);
    }

    void cleanup()
    {
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        pManager->SetAutoReconnect(false);
        pManager->CloseServo();
        QMetaObject::invokeMethod(
            pManager->SerialLink(), [] {}, Qt::BlockingQueuedConnection);
    }

    void reopensWhenThePortComesBack()
    {
        SimProcess first;
        QVERIFY2(Plug(first), qPrintable(first.Error()));
        MainWindow window;
        StatusDisplayWidget* pPage = ConnectAndPoll(window);
        QVERIFY(pPage);
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        int nReplies = 0;
        connect(pManager, &ServoManageCtl::sigSendStatusWin, pPage,
            [&](void* pWidget, STU_STATUS_CTL&, QByteArray& baData) {
                if (pWidget == pPage && baData.size() >= 7)
                    ++nReplies;
            });
        QTRY_VERIFY_WITH_TIMEOUT(nReplies >= 2, 3000);
        QCOMPARE(LinkText(window), QStringLiteral("设备已连接!"));

        // Pulled out: the polls time out, the main window says so and lets the link
        // reopen itself; it stays away for several port watches.
        Unplug(first);
        // Requests already queued keep timing out after the first failed reopen.
        STU_SERVO_CMD stuCmd;
        stuCmd.nWinType = WIN_MAIN;
        for (int i = 0; i < 6; ++i)
            pManager->AddServoCmd(stuCmd, "4010", 1, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(LinkText(window), QStringLiteral("设备未连接!"), 2000);
        QVERIFY(window.IsAutoReconnectOn());
        QTest::qWait(2500);
        QVERIFY2(
            window.IsAutoReconnectOn(), "self-reopening was turned off while the port was away");

        // Back under the same name.
        SimProcess second;
        QVERIFY2(Plug(second), qPrintable(second.Error()));
        QElapsedTimer timer;
        timer.start();
        nReplies = 0;
        QVERIFY(QTest::qWaitFor([&] { return pManager->IsServoOpen(); }, 3000));
        const qint64 nReopenMs = timer.elapsed();
        QVERIFY(QTest::qWaitFor([&] { return nReplies > 0; }, 3000));
        const qint64 nPollMs = timer.elapsed();
        qInfo("port back: reopened after %lld ms, first status reply after %lld ms", nReopenMs,
            nPollMs);
        // The port watch runs every 500 ms; leave room for a busy machine.
        QVERIFY2(nReopenMs < 1500, qPrintable(QString::number(nReopenMs)));
        QTRY_COMPARE_WITH_TIMEOUT(LinkText(window), QStringLiteral("设备已连接!"), 2000);
        QVERIFY(!window.IsAutoReconnectOn());
        QTRY_VERIFY_WITH_TIMEOUT(nReplies >= 3, 3000); // and it carries on polling
    }

    // A disconnect while the port is away ends the reopening for good.
    void disconnectWhileAwayStaysClosed()
    {
        SimProcess first;
        QVERIFY2(Plug(first), qPrintable(first.Error()));
        MainWindow window;
        QVERIFY(ConnectAndPoll(window));
        Unplug(first);
        QTRY_VERIFY_WITH_TIMEOUT(window.IsAutoReconnectOn(), 2000);
        QTest::qWait(600); // a reopen has failed: the port is closed
        window.findChild<QToolButton*>("toolBtn_Disconnect")->click();
        QVERIFY(!window.IsAutoReconnectOn());
        SimProcess second;
        QVERIFY2(Plug(second), qPrintable(second.Error()));
        QTest::qWait(1500);
        QVERIFY(!ServoManageCtl::GetInstance()->IsServoOpen());
        second.Stop();
        QVERIFY2(second.Output().contains(" 0 requests,"), qPrintable(second.Output()));
    }

    // While the firmware update window is open the link never reopens itself.
    void staysClosedWithoutSelfReopening()
    {
        SimProcess first;
        QVERIFY2(Plug(first), qPrintable(first.Error()));
        MainWindow window;
        StatusDisplayWidget* pPage = ConnectAndPoll(window);
        QVERIFY(pPage);
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        int nReplies = 0;
        connect(pManager, &ServoManageCtl::sigSendStatusWin, pPage,
            [&](void* pWidget, STU_STATUS_CTL&, QByteArray& baData) {
                if (pWidget == pPage && baData.size() >= 7)
                    ++nReplies;
            });
        QTRY_VERIFY_WITH_TIMEOUT(nReplies >= 1, 3000);
        window.ShowUpdateWidget();
        QVERIFY(!window.IsAutoReconnectOn());

        Unplug(first);
        QTRY_COMPARE_WITH_TIMEOUT(LinkText(window), QStringLiteral("设备未连接!"), 2000);
        QVERIFY(!window.IsAutoReconnectOn());
        SimProcess second;
        QVERIFY2(Plug(second), qPrintable(second.Error()));
        nReplies = 0;
        QTest::qWait(2000);
        QCOMPARE(nReplies, 0);
        QCOMPARE(LinkText(window), QStringLiteral("设备未连接!"));
        second.Stop();
        QVERIFY2(second.Output().contains(" 0 requests,"), qPrintable(second.Output()));
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (pWidget->inherits("ServoUpdateWidget"))
                pWidget->close();
        }
    }
};

QTEST_MAIN(TstUnplug)
#include "tst_unplug.moc"
