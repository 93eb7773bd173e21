// A round trip over Qt's virtual CAN bus: a page's request goes out through the
// manager and the link, a drive on the same bus answers, the reply comes back to
// the page; Qt's own canbusutil listens on the bus as an independent witness.
#include "canadapterqt.h"
#include "canplugin.h"
#include "servocanbus.h"
#include "servomanagectl.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

class TestCanVirtual : public QObject
{
    Q_OBJECT

    quint16 m_nPort = 0;
    QString m_strServer;
    QProcess m_listener;

    static quint16 FreePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_CAN_PLUGIN("virtualcan");
        const QString strTool = QStringLiteral(CANBUSUTIL_PATH);
        QVERIFY2(QFileInfo(strTool).isExecutable(),
            "canbusutil not found (Debian package libqt5serialbus5-bin)");
        // A port of our own, so that parallel tests do not share one bus.
        m_nPort = FreePort();
        QVERIFY(m_nPort != 0);
        m_strServer = QStringLiteral("tcp://127.0.0.1:%1").arg(m_nPort);
        m_listener.start(
            strTool, { QStringLiteral("-l"), QStringLiteral("virtualcan"), m_strServer + "/can0" });
        QVERIFY(m_listener.waitForStarted(5000));
        // The first device on the port hosts the bus; wait until it accepts.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_nPort);
                return probe.waitForConnected(100);
            }(),
            5000);
    }

    void cleanupTestCase()
    {
        if (m_listener.state() != QProcess::NotRunning) {
            m_listener.terminate();
            m_listener.waitForFinished(3000);
        }
    }

    void requestAndReplyOverVirtualBus()
    {
        // The drive: answers every request on 0x008 with a reply on 0x009, and
        // streams one sample frame first when asked for oscilloscope data (0x65).
        std::unique_ptr<QCanBusDevice> pDrive(
            QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), m_strServer + "/can0"));
        QVERIFY(pDrive);
        QVERIFY(pDrive->connectDevice());
        QTRY_COMPARE(pDrive->state(), QCanBusDevice::ConnectedState);
        QCanBusDevice* pDev = pDrive.get();
        connect(pDev, &QCanBusDevice::framesReceived, this, [pDev] {
            while (pDev->framesAvailable() > 0) {
                const QCanBusFrame request = pDev->readFrame();
                if (request.frameId() != 0x008 || request.payload().size() != 8)
                    continue;
                const QByteArray baReq = request.payload();
                if (quint8(baReq.at(1)) == 0x65)
                    pDev->writeFrame(QCanBusFrame(0x010, QByteArray::fromHex("0001000200030004")));
                QByteArray baReply = QByteArray::fromHex("0103021234000000");
                baReply[1] = baReq.at(1);
                pDev->writeFrame(QCanBusFrame(0x009, baReply));
            }
        });

        ServoManageCtl* m = ServoManageCtl::GetInstance();
        m->SetCommMode(QStringLiteral("CANBUS"));
        m->CanLink()->SetAdapter(
            std::make_unique<CanAdapterQt>(QStringLiteral("virtualcan"), m_strServer));
        QCOMPARE(m->FindCanDevice(), 2); // the virtual bus has channels can0 and can1
        QSignalSpy linkSpy(m, &ServoManageCtl::sigSendServoErr);
        QVERIFY(m->OpenServo(QString(), 500, 0));
        auto* pAdapter = dynamic_cast<CanAdapterQt*>(m->CanLink()->Adapter());
        QVERIFY(pAdapter);
        QCOMPARE(pAdapter->RequestedBitRate(), 500000);

        int nStatusPage = 0;
        int nMainPage = 0;
        QList<QByteArray> statusReplies;
        QList<QPair<int, QByteArray>> mainOscill; // nDataFrame, bytes
        QList<QByteArray> mainReplies;
        connect(m, &ServoManageCtl::sigSendStatusWin, this,
            [&](void* p, STU_STATUS_CTL&, QByteArray& ba) {
                if (p == &nStatusPage)
                    statusReplies << ba;
            });
        connect(m, &ServoManageCtl::sigSendOscillWin, this,
            [&](void* p, STU_OSCILL_CTL& stu, QByteArray& ba) {
                if (p == &nMainPage)
                    mainOscill << qMakePair(stu.nDataFrame, ba);
            });
        connect(m, &ServoManageCtl::sigSendMainWin, this, [&](void* p, QByteArray ba) {
            if (p == &nMainPage)
                mainReplies << ba;
        });

        STU_SERVO_CMD cmd;
        cmd.nWinType = WIN_STATUS;
        cmd.pWidget = &nStatusPage;
        m->AddServoCmd(cmd, QStringLiteral("2001"), 1, 3);
        QTRY_COMPARE(statusReplies.size(), 1);
        QCOMPARE(statusReplies.first(), QByteArray::fromHex("0103021234000000"));
        QCOMPARE(linkSpy.count(), 1);
        QCOMPARE(linkSpy.first().first().toBool(), true);

        // A main-window request during which a sample frame arrives first.
        cmd.nWinType = WIN_MAIN;
        cmd.pWidget = &nMainPage;
        m->AddServoCmd(cmd, QStringLiteral("3000"), 0, 101);
        QTRY_COMPARE(mainOscill.size(), 1);
        QCOMPARE(mainOscill.first().first, 1);
        QCOMPARE(mainOscill.first().second, QByteArray::fromHex("0001000200030004"));
        // The sample frame does not end the main request: its own reply still reaches it.
        QTRY_COMPARE(mainReplies.size(), 1);
        QCOMPARE(mainReplies.first(), QByteArray::fromHex("0165021234000000"));

        m->CloseServo();
        QVERIFY(!m->IsServoOpen());
        pDrive->disconnectDevice();

        // The independent listener saw both requests and both replies, byte for byte.
        QTest::qWait(200);
        m_listener.terminate();
        QVERIFY(m_listener.waitForFinished(3000));
        const QStringList lines = QString::fromLatin1(m_listener.readAllStandardOutput())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList seen;
        for (const QString& strLine : lines)
            seen << strLine.simplified();
        const QStringList expected = {
            "008 [8] 01 03 20 01 00 01 00 00",
            "009 [8] 01 03 02 12 34 00 00 00",
            "008 [8] 01 65 30 00 00 00 00 00",
            "010 [8] 00 01 00 02 00 03 00 04",
            "009 [8] 01 65 02 12 34 00 00 00",
        };
        QCOMPARE(seen, expected);
    }
};

QTEST_GUILESS_MAIN(TestCanVirtual)
#include "tst_canvirtual.moc"
