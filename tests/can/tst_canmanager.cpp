// The manager's CAN side over the CAN link and an in-process adapter: request
// frames, one request in flight, routing of replies and sample frames, the link report.
#include "canadapterfake.h"
#include "servocanbus.h"
#include "servomanagectl.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Which reply signal fired, with what.
struct Routed
{
    QString strSignal;
    void* pWidget = nullptr;
    int nDataFrame = -1;
    QByteArray baData;
};

} // namespace

class TestCanManager : public QObject
{
    Q_OBJECT

    ServoManageCtl* m = nullptr;
    CanAdapterFake* m_pFake = nullptr;
    QList<Routed> m_routed;
    // Page pointers the requests carry.
    int m_nPageA = 0;
    int m_nPageB = 0;

    STU_SERVO_CMD Cmd(int nWinType, void* pWidget)
    {
        STU_SERVO_CMD cmd;
        cmd.nWinType = nWinType;
        cmd.pWidget = pWidget;
        return cmd;
    }

    // Hands one frame to the manager the way the link does: from the adapter.
    void Deliver(quint32 nId, const QByteArray& baData) { m_pFake->Deliver(nId, baData); }

    QByteArray SentData(int i) const { return m_pFake->SentData(i); }

private slots:
    void initTestCase()
    {
        m = ServoManageCtl::GetInstance();
        m->SetCommMode(QStringLiteral("CANBUS"));
        auto note = [this](const QString& strSignal, void* pWidget, int nDataFrame,
                        const QByteArray& baData) {
            m_routed.append({ strSignal, pWidget, nDataFrame, baData });
        };
        connect(m, &ServoManageCtl::sigSendMainWin, this,
            [note](void* p, QByteArray ba) { note("main", p, -1, ba); });
        connect(m, &ServoManageCtl::sigSendOscillWin, this,
            [note](void* p, STU_OSCILL_CTL& stu, QByteArray& ba) {
                note("oscill", p, stu.nDataFrame, ba);
            });
        connect(m, &ServoManageCtl::sigSendParamsWin, this,
            [note](void* p, STU_PARAM_CTL&, QByteArray& ba) { note("params", p, -1, ba); });
        connect(m, &ServoManageCtl::sigSendStatusWin, this,
            [note](void* p, STU_STATUS_CTL&, QByteArray& ba) { note("status", p, -1, ba); });
        connect(m, &ServoManageCtl::sigSendAlarmWin, this,
            [note](void* p, QByteArray& ba) { note("alarm", p, -1, ba); });
        connect(m, &ServoManageCtl::sigSendDebugWin, this,
            [note](void* p, STU_DUBEG_CTL&, QByteArray& ba) { note("debug", p, -1, ba); });
    }

    // Each test gets a freshly opened link with nothing queued or in flight.
    // The event loop is not run, so the dispatch tick happens only where a
    // test calls it.
    void init()
    {
        m->SetCommMode(QStringLiteral("CANBUS"));
        auto pFake = std::make_unique<CanAdapterFake>();
        m_pFake = pFake.get();
        m->CanLink()->SetAdapter(std::move(pFake));
        QVERIFY(m->OpenServo(QString(), 500, 0));
        QVERIFY(m->IsServoOpen());
        m->SetStreamMode(false);
        // Whatever an earlier test left in flight runs out.
        if (m->CurrentCmd().nWinType != WIN_NONE) {
            QTest::qWait(ServoManageCtl::kTimeoutMs + 50);
            m->OnCheckServoCmd();
        }
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
        QVERIFY(m->PendingCmds().isEmpty());
        m->ResetCanLinkFlag();
        m_routed.clear();
    }

    void requestFrames_data()
    {
        QTest::addColumn<int>("nFunc");
        QTest::addColumn<QString>("strAddr");
        QTest::addColumn<int>("nValue");
        QTest::addColumn<QByteArray>("baData"); // empty: refused, nothing sent
        QTest::newRow("read one register at 2001")
            << 3 << "2001" << 1 << QByteArray::fromHex("0103200100010000");
        QTest::newRow("32-bit write of a value the frame carries")
            << 16 << "2001" << 0x1234 << QByteArray::fromHex("0110200112340000");
        QTest::newRow("32-bit write too wide for the frame: refused")
            << 16 << "2001" << 0x12345678 << QByteArray();
        QTest::newRow("negative 32-bit write: refused") << 16 << "2001" << -5 << QByteArray();
        QTest::newRow("write one: bits above 15 dropped")
            << 6 << "0B05" << int(0xFFFF1234) << QByteArray::fromHex("01060b0512340000");
    }
    void requestFrames()
    {
        QFETCH(int, nFunc);
        QFETCH(QString, strAddr);
        QFETCH(int, nValue);
        QFETCH(QByteArray, baData);
        QCOMPARE(
            m->AddServoCmd(Cmd(WIN_PARAMS, &m_nPageA), strAddr, nValue, nFunc), !baData.isEmpty());
        m->OnCheckServoCmd();
        if (baData.isEmpty()) {
            QVERIFY(m_pFake->listSent.isEmpty());
            return;
        }
        QCOMPARE(m_pFake->listSent.size(), 1);
        const QCanBusFrame& frame = m_pFake->listSent.first();
        QCOMPARE(frame.frameId(), 0x008u);
        QVERIFY(!frame.hasExtendedFrameFormat());
        QCOMPARE(frame.frameType(), QCanBusFrame::DataFrame);
        QCOMPARE(SentData(0), baData);
    }

    void oneRequestInFlight()
    {
        QSignalSpy spyErr(m, &ServoManageCtl::sigSendServoErr);
        m->AddServoCmd(Cmd(WIN_STATUS, &m_nPageA), "1000", 1, 3);
        m->AddServoCmd(Cmd(WIN_PARAMS, &m_nPageB), "1001", 1, 3);
        m->AddServoCmd(Cmd(WIN_ALARM, &m_nPageA), "1002", 1, 3);
        QCOMPARE(m->PendingCmds().size(), 3);
        m->OnCheckServoCmd();
        QCOMPARE(m_pFake->listSent.size(), 1);
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_STATUS));
        // Without an answer the next request waits: its reply could not be told apart.
        m->OnCheckServoCmd();
        QCOMPARE(m_pFake->listSent.size(), 1);
        // The answer is routed to the status page and the next request goes out at once.
        Deliver(0x009, QByteArray::fromHex("0103020005000000"));
        QCOMPARE(m_routed.size(), 1);
        QCOMPARE(m_routed.first().strSignal, QStringLiteral("status"));
        QCOMPARE(m_pFake->listSent.size(), 2);
        QCOMPARE(m->CurrentCmd().pWidget, static_cast<void*>(&m_nPageB));
        m_routed.clear();
        // No answer within 400 ms: the parameter page hears of it, then the link report.
        QTest::qWait(ServoManageCtl::kTimeoutMs + 50);
        m->OnCheckServoCmd();
        QCOMPARE(m_routed.size(), 1);
        QCOMPARE(m_routed.first().strSignal, QStringLiteral("params"));
        QVERIFY(m_routed.first().baData.isEmpty());
        QCOMPARE(spyErr.count(), 2); // the link report of the first answer, then the time-out
        QCOMPARE(spyErr.last().first().toBool(), false);
        m->OnCheckServoCmd();
        QCOMPARE(m_pFake->listSent.size(), 3);
        QCOMPARE(SentData(2).mid(2, 2), QByteArray::fromHex("1002"));
    }

    void routing_data()
    {
        QTest::addColumn<int>("nWinType");
        QTest::addColumn<quint32>("nId");
        QTest::addColumn<int>("nLen");
        QTest::addColumn<bool>("bErrorFrame");
        QTest::addColumn<QString>("strSignal"); // empty: not routed
        QTest::addColumn<int>("nDataFrame");
        QTest::addColumn<bool>(
            "bEnded"); // only a reply (0x009) ends the request; the next goes out

        QTest::newRow("status reply")
            << int(WIN_STATUS) << 0x009u << 8 << false << "status" << -1 << true;
        QTest::newRow("0x012 during status: not routed, still waiting")
            << int(WIN_STATUS) << 0x012u << 8 << false << "" << -1 << false;
        QTest::newRow("params reply")
            << int(WIN_PARAMS) << 0x009u << 7 << false << "params" << -1 << true;
        QTest::newRow("alarm reply")
            << int(WIN_ALARM) << 0x009u << 8 << false << "alarm" << -1 << true;
        QTest::newRow("debug reply")
            << int(WIN_DEBUG) << 0x009u << 8 << false << "debug" << -1 << true;
        QTest::newRow("debug, sample id: not routed")
            << int(WIN_DEBUG) << 0x010u << 8 << false << "" << -1 << false;
        QTest::newRow("main reply")
            << int(WIN_MAIN) << 0x009u << 8 << false << "main" << -1 << true;
        QTest::newRow("sample during main request")
            << int(WIN_MAIN) << 0x011u << 8 << false << "oscill" << 1 << false;
        QTest::newRow("main, 0x018: not routed")
            << int(WIN_MAIN) << 0x018u << 8 << false << "" << -1 << false;
        QTest::newRow("oscill sample 0x017")
            << int(WIN_OSCILL) << 0x017u << 8 << false << "oscill" << 1 << false;
        QTest::newRow("oscill reply 0x009")
            << int(WIN_OSCILL) << 0x009u << 8 << false << "oscill" << 0 << true;
        QTest::newRow("oscill, 0x00F: not routed")
            << int(WIN_OSCILL) << 0x00Fu << 8 << false << "" << -1 << false;
        QTest::newRow("reply to another register count ignored")
            << int(WIN_STATUS) << 0x009u << 8 << false << "" << -1 << false;
        QTest::newRow("3-byte reply ignored")
            << int(WIN_STATUS) << 0x009u << 3 << false << "" << -1 << false;
        QTest::newRow("6-byte sample ignored")
            << int(WIN_OSCILL) << 0x010u << 6 << false << "" << -1 << false;
        QTest::newRow("error frame during status")
            << int(WIN_STATUS) << 0x009u << 8 << true << "" << -1 << false;
        QTest::newRow("error frame during main")
            << int(WIN_MAIN) << 0x011u << 8 << true << "" << -1 << false;
        QTest::newRow("error frame during oscill")
            << int(WIN_OSCILL) << 0x009u << 8 << true << "" << -1 << false;
    }
    void routing()
    {
        QFETCH(int, nWinType);
        QFETCH(quint32, nId);
        QFETCH(int, nLen);
        QFETCH(bool, bErrorFrame);
        QFETCH(QString, strSignal);
        QFETCH(int, nDataFrame);
        QFETCH(bool, bEnded);

        m->AddServoCmd(Cmd(nWinType, &m_nPageA), "2001", 1, 3);
        m->AddServoCmd(Cmd(WIN_ALARM, &m_nPageB), "2002", 1, 3);
        m->OnCheckServoCmd();
        QCOMPARE(m->CurrentCmd().nWinType, nWinType);

        // A reply to the one-register read in flight (or, in the row that says
        // so, a reply with the byte count of two registers).
        const QByteArray baData = QString(QTest::currentDataTag()).contains("register count")
            ? QByteArray::fromHex("0103040102030405")
            : QByteArray::fromHex("0103020102030405").left(nLen);
        if (bErrorFrame) {
            // The link itself only hands out data frames; a frame from elsewhere may not be.
            QCanBusFrame frame(nId, baData);
            frame.setFrameType(QCanBusFrame::ErrorFrame);
            m->OnReceServoCmd_Can(frame);
        } else {
            Deliver(nId, baData);
        }

        if (strSignal.isEmpty()) {
            QVERIFY(m_routed.isEmpty());
        } else {
            QCOMPARE(m_routed.size(), 1);
            QCOMPARE(m_routed.first().strSignal, strSignal);
            QCOMPARE(m_routed.first().pWidget, static_cast<void*>(&m_nPageA));
            QCOMPARE(m_routed.first().nDataFrame, nDataFrame);
            QCOMPARE(m_routed.first().baData, baData);
        }
        QCOMPARE(m_pFake->listSent.size(), bEnded ? 2 : 1);
        QCOMPARE(m->CurrentCmd().nWinType, bEnded ? int(WIN_ALARM) : nWinType);
    }

    void streamModeRoutesShortFramesAndKeepsCurrent()
    {
        m->AddServoCmd(Cmd(WIN_OSCILL, &m_nPageA), "3000", 0, 101);
        m->AddServoCmd(Cmd(WIN_PARAMS, &m_nPageB), "1000", 1, 3);
        m->SetStreamMode(true);
        m->OnCheckServoCmd();
        // Both went out at once; the parameter read was answered empty.
        QCOMPARE(m_pFake->listSent.size(), 2);
        QCOMPARE(m_routed.size(), 1);
        QCOMPARE(m_routed.first().strSignal, QStringLiteral("params"));
        QVERIFY(m_routed.first().baData.isEmpty());
        m_routed.clear();

        Deliver(0x012, QByteArray::fromHex("aabbcc"));
        Deliver(0x009, QByteArray::fromHex("0165"));
        QCOMPARE(m_routed.size(), 2);
        QCOMPARE(m_routed.at(0).nDataFrame, 1);
        QCOMPARE(m_routed.at(0).baData, QByteArray::fromHex("aabbcc"));
        QCOMPARE(m_routed.at(1).nDataFrame, 0);
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_OSCILL));
        // Leaving stream mode ends the streaming request: the stop command need not wait.
        m->SetStreamMode(false);
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
    }

    // The first answer after the report is armed says the link is good, once;
    // frames that answer nothing say nothing.
    void canReportArmedOnce()
    {
        QSignalSpy spy(m, &ServoManageCtl::sigSendServoErr);
        Deliver(0x009, QByteArray::fromHex("0103020001000000")); // nothing in flight
        m->AddServoCmd(Cmd(WIN_STATUS, &m_nPageA), "2001", 1, 3);
        m->OnCheckServoCmd();
        Deliver(0x009, QByteArray(8, '\1')); // not an answer
        QCOMPARE(spy.count(), 0);
        for (int i = 0; i < 2; ++i) {
            m->AddServoCmd(Cmd(WIN_STATUS, &m_nPageA), "2001", 1, 3);
            m->OnCheckServoCmd();
        }
        Deliver(0x009, QByteArray::fromHex("0103020001000000"));
        Deliver(0x009, QByteArray::fromHex("0103020001000000"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toBool(), true);
        m->ResetCanLinkFlag();
        Deliver(0x009, QByteArray::fromHex("0103020001000000"));
        QCOMPARE(spy.count(), 2);
    }

    // The drive's refusal is an answer: it ends the request at once and goes
    // to the page that asked.
    void exceptionEndsRequest()
    {
        m->AddServoCmd(Cmd(WIN_PARAMS, &m_nPageA), "2001", 1, 3);
        m->OnCheckServoCmd();
        Deliver(0x009, QByteArray::fromHex("018302"));
        QCOMPARE(m_routed.size(), 1);
        QCOMPARE(m_routed.first().strSignal, QStringLiteral("params"));
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
    }

    void findCanDevice()
    {
        QCOMPARE(m->FindCanDevice(), 0);
        m_pFake->listSerials = { QByteArray("A1"), QByteArray(20, '?'), QByteArray("B2") };
        QCOMPARE(m->FindCanDevice(), 2);
        // Not on the CAN link type: no adapter is looked for.
        m->SetCommMode(QStringLiteral("MODBUS"));
        QCOMPARE(m->FindCanDevice(), 0);
        m->SetCommMode(QStringLiteral("CANBUS"));
    }

    void closeStopsQueueing()
    {
        m->CloseServo();
        QVERIFY(!m->IsServoOpen());
        QVERIFY(!m_pFake->IsOpen());
        m->AddServoCmd(Cmd(WIN_STATUS, &m_nPageA), "2001", 1, 3);
        QVERIFY(m->PendingCmds().isEmpty());
    }
};

QTEST_MAIN(TestCanManager)
#include "tst_canmanager.moc"
