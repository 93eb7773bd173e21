#include "drivepeer.h"
#include "managerrecorder.h"
#include "ptypair.h"
#include "servoframe.h"
#include "servomanagectl.h"

#include <QRegularExpression>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(QList<int>)

namespace {
// Distinct fake pages: the manager never follows these pointers.
int g_pages[6];
void* Page(int n)
{
    return &g_pages[n];
}

// A request of the given kind whose own sub-record is filled with values that
// differ from the defaults.
STU_SERVO_CMD MakeCmd(int nWinType, void* pWidget)
{
    STU_SERVO_CMD cmd;
    cmd.nWinType = nWinType;
    cmd.pWidget = pWidget;
    switch (nWinType) {
    case WIN_OSCILL:
        cmd.stuOscill.nTag = 6;
        break;
    case WIN_PARAMS:
        cmd.stuParam.nItem = 5;
        cmd.stuParam.strType = QStringLiteral("I32");
        break;
    case WIN_STATUS:
        cmd.stuStatus.nGroupId = 2;
        cmd.stuStatus.strChildType = QStringLiteral("table");
        cmd.stuStatus.nRow = 3;
        break;
    case WIN_DEBUG:
        cmd.stuDubeg.strTypeCtl = QStringLiteral("button");
        cmd.stuDubeg.strPath = QStringLiteral("0/1");
        break;
    default:
        break;
    }
    return cmd;
}

const QByteArray kReply = DrivePeer::ReadReply({ 0x1234 });
}

// The manager's queue, dispatch, routing, time-outs, link reports and stream
// mode, driven through its slots with a pseudo-terminal as the open port.
class TstServoManager : public QObject
{
    Q_OBJECT
private:
    ServoManageCtl* m = ServoManageCtl::GetInstance();
    std::unique_ptr<PtyPair> m_pty;

private slots:
    void init()
    {
        // Open the next port before dropping the previous one, so the worker never
        // holds a port whose other end has gone.
        auto pty = std::make_unique<PtyPair>();
        QVERIFY(pty->IsValid());
        m->SetCommMode(QStringLiteral("MODBUS"));
        m->SetStreamMode(false);
        QVERIFY(m->OpenServo(pty->SlavePath(), 115200, 0));
        m_pty = std::move(pty);
        // A request left in flight by an earlier test runs out first.
        QTRY_COMPARE_WITH_TIMEOUT(m->CurrentCmd().nWinType, int(WIN_NONE), 2000);
        QVERIFY(m->PendingCmds().isEmpty());
    }
    void cleanup() { m->SetStreamMode(false); }

    void setCommModeIsExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::newRow("MODBUS") << "MODBUS" << int(COMM_MODBUS);
        QTest::newRow("CANBUS") << "CANBUS" << int(COMM_CANBUS);
        QTest::newRow("lower case") << "modbus" << -2;
        QTest::newRow("mixed case") << "CanBus" << -2;
        QTest::newRow("blank around") << " MODBUS" << -2;
        QTest::newRow("empty") << "" << -2;
    }
    void setCommModeIsExact()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        for (const int nBefore : { int(COMM_CANBUS), int(COMM_MODBUS) }) {
            m->SetCommMode(nBefore == COMM_CANBUS ? "CANBUS" : "MODBUS");
            m->SetCommMode(text);
            QCOMPARE(m->GetCommMode(), mode == -2 ? nBefore : mode);
        }
        m->SetCommMode(QStringLiteral("MODBUS"));
    }

    void nothingQueuedWhileClosed()
    {
        m->AddServoCmd(MakeCmd(WIN_PARAMS, Page(0)), "2001", 1, 3);
        QCOMPARE(m->PendingCmds().size(), 1);
        m->CloseServo();
        QVERIFY(!m->IsServoOpen());
        m->AddServoCmd(MakeCmd(WIN_PARAMS, Page(0)), "2002", 1, 3);
        m->AddServoCmd(MakeCmd(WIN_MAIN, Page(1)), "3000", 1, 3);
        // The close keeps what was queued and adds nothing.
        QCOMPARE(m->PendingCmds().size(), 1);
        QCOMPARE(m->PendingCmds().first().baCmd, BuildModbusFrame(3, "2001", 1));
    }

    // Each kind's reply goes to its own signal with the request's page and only
    // its own sub-record; the other sub-records keep their defaults.
    void routingByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("signal");
        QTest::newRow("main") << int(WIN_MAIN) << "main";
        QTest::newRow("oscilloscope") << int(WIN_OSCILL) << "oscill";
        QTest::newRow("parameters") << int(WIN_PARAMS) << "params";
        QTest::newRow("status") << int(WIN_STATUS) << "status";
        QTest::newRow("alarm") << int(WIN_ALARM) << "alarm";
        QTest::newRow("debug") << int(WIN_DEBUG) << "debug";
    }
    void routingByKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, signal);
        ManagerRecorder rec(m);
        m->AddServoCmd(MakeCmd(kind, Page(kind)), "2001", 1, 3);
        const STU_SERVO_QUEUED& queued = m->PendingCmds().first();
        // The record travels with every sub-record; the unused ones hold their defaults.
        const STU_SERVO_CMD defaults;
        if (kind != WIN_STATUS) {
            QCOMPARE(queued.stuCmd.stuStatus.nGroupId, defaults.stuStatus.nGroupId);
            QCOMPARE(queued.stuCmd.stuStatus.nRow, defaults.stuStatus.nRow);
        }
        if (kind != WIN_PARAMS)
            QCOMPARE(queued.stuCmd.stuParam.nItem, defaults.stuParam.nItem);
        m->OnCheckServoCmd();
        QCOMPARE(rec.Count("send"), 1);
        m->OnReceServoCmd(kReply);
        QCOMPARE(rec.Only(signal).size(), 1);
        const ManagerRecorder::Event e = rec.Only(signal).first();
        QCOMPARE(e.pWidget, Page(kind));
        QCOMPARE(e.baData, kReply);
        if (kind == WIN_OSCILL)
            QCOMPARE(e.stuOscill.nTag, 6);
        if (kind == WIN_PARAMS) {
            QCOMPARE(e.stuParam.nItem, 5);
            QCOMPARE(e.stuParam.strType, QStringLiteral("I32"));
        }
        if (kind == WIN_STATUS) {
            QCOMPARE(e.stuStatus.nGroupId, 2);
            QCOMPARE(e.stuStatus.nRow, 3);
        }
        if (kind == WIN_DEBUG)
            QCOMPARE(e.stuDubeg.strPath, QStringLiteral("0/1"));
        // Exactly one reply signal, plus the first link report.
        QCOMPARE(rec.Replies(), QStringList({ signal, "err:true" }));
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
    }

    // Requests of several pages go out oldest first, one at a time; each next
    // one leaves in the very call that routes the previous reply.
    void orderAndNextSentWithReply()
    {
        ManagerRecorder rec(m);
        const QList<QPair<int, QString>> reqs
            = { { WIN_PARAMS, "2001" }, { WIN_STATUS, "4000" }, { WIN_PARAMS, "2002" },
                  { WIN_ALARM, "3000" }, { WIN_DEBUG, "5000" }, { WIN_MAIN, "3001" } };
        for (int i = 0; i < reqs.size(); ++i)
            m->AddServoCmd(MakeCmd(reqs[i].first, Page(i)), reqs[i].second, 1, 3);
        m->OnCheckServoCmd();
        m->OnCheckServoCmd(); // one in flight: a second tick sends nothing
        QCOMPARE(rec.Count("send"), 1);
        for (int i = 0; i < reqs.size(); ++i) {
            QCOMPARE(rec.Only("send").last().baData, BuildModbusFrame(3, reqs[i].second, 1));
            m->OnReceServoCmd(kReply);
            QCOMPARE(rec.Count("send"), qMin(i + 2, reqs.size()));
        }
        QStringList listPages;
        for (const auto& e : rec.events)
            if (e.strSig != "send" && e.strSig != "err")
                listPages << QString::number(int(static_cast<int*>(e.pWidget) - g_pages));
        QCOMPARE(listPages, QStringList({ "0", "1", "2", "3", "4", "5" }));
    }

    // A page that queues its next request while handling a reply gets it sent
    // before the routing call returns.
    void requestQueuedInsideRouting()
    {
        ManagerRecorder rec(m);
        bool bAsked = false;
        auto conn = connect(m, &ServoManageCtl::sigSendParamsWin, this,
            [&](void* p, STU_PARAM_CTL&, QByteArray& ba) {
                if (p == Page(0) && !ba.isEmpty() && !bAsked) {
                    bAsked = true;
                    m->AddServoCmd(MakeCmd(WIN_PARAMS, Page(0)), "2002", 2, 3);
                }
            });
        m->AddServoCmd(MakeCmd(WIN_PARAMS, Page(0)), "2001", 1, 3);
        m->OnCheckServoCmd();
        m->OnReceServoCmd(kReply);
        disconnect(conn);
        QCOMPARE(rec.Count("send"), 2);
        QCOMPARE(rec.Only("send").last().baData, BuildModbusFrame(3, "2002", 2));
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_PARAMS));
        m->OnReceServoCmd(kReply);
    }

    // Bytes that do not answer the request in flight (a short chunk, another
    // slave's exception) are ignored; the request then times out about 400 ms
    // after it was sent, with one report; pages that show the outcome (parameters,
    // debug, alarm) first get an empty reply; the next queued request follows.
    void timeoutReport_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("func");
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("parameter read")
            << int(WIN_PARAMS) << 3 << QStringList({ "params:empty", "err:false" });
        QTest::newRow("parameter write")
            << int(WIN_PARAMS) << 16 << QStringList({ "params:empty", "err:false" });
        QTest::newRow("status read") << int(WIN_STATUS) << 3 << QStringList({ "err:false" });
        QTest::newRow("main write") << int(WIN_MAIN) << 6 << QStringList({ "err:false" });
        QTest::newRow("debug write")
            << int(WIN_DEBUG) << 6 << QStringList({ "debug:empty", "err:false" });
    }
    void timeoutReport()
    {
        QFETCH(int, kind);
        QFETCH(int, func);
        QFETCH(QStringList, replies);
        ManagerRecorder rec(m);
        m->AddServoCmd(MakeCmd(kind, Page(1)), "2001", 0x10002, func);
        m->AddServoCmd(MakeCmd(WIN_ALARM, Page(2)), "3000", 1, 3);
        m->OnCheckServoCmd();
        QCOMPARE(rec.Count("send"), 1);
        m->OnReceServoCmd(kReply.left(6));
        QByteArray baOtherSlave = QByteArray::fromHex("028302");
        AppendCrc16(baOtherSlave);
        m->OnReceServoCmd(baOtherSlave);
        QVERIFY(rec.Replies().isEmpty());
        QCOMPARE(m->CurrentCmd().nWinType, kind);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("err"), 1, 3000);
        QCOMPARE(rec.Replies(), replies);
        if (kind == WIN_PARAMS)
            QCOMPARE(rec.Only("params").first().pWidget, Page(1));
        const qint64 nAfterMs = rec.Only("err").first().nAtMs - rec.Only("send").first().nAtMs;
        QVERIFY2(nAfterMs >= 380 && nAfterMs < 1000, qPrintable(QString::number(nAfterMs)));
        // The dropped request is never sent again; the queued one goes out next.
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("send"), 2, 1000);
        QCOMPARE(rec.Only("send").last().baData, BuildModbusFrame(3, "3000", 1));
        // ... and times out in its turn: one report each.
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("err"), 2, 3000);
        QTest::qWait(100);
        QCOMPARE(rec.Count("err"), 2);
        QCOMPARE(rec.Count("send"), 2);
    }

    // The first accepted reply after an open or a time-out reports the link
    // good, once.
    void linkReports()
    {
        ManagerRecorder rec(m);
        for (int i = 0; i < 2; ++i) {
            m->AddServoCmd(MakeCmd(WIN_STATUS, Page(0)), "4000", 1, 3);
            m->OnCheckServoCmd();
            m->OnReceServoCmd(kReply);
        }
        QCOMPARE(rec.Replies(), QStringList({ "status", "err:true", "status" }));
        rec.events.clear();
        m->AddServoCmd(MakeCmd(WIN_STATUS, Page(0)), "4000", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("err"), 1, 3000);
        for (int i = 0; i < 2; ++i) {
            m->AddServoCmd(MakeCmd(WIN_STATUS, Page(0)), "4000", 1, 3);
            m->OnCheckServoCmd();
            m->OnReceServoCmd(kReply);
        }
        QCOMPARE(rec.Replies(), QStringList({ "err:false", "status", "err:true", "status" }));
    }

    // A reply with nothing in flight reaches no page and does not report the
    // link good; it is only written to the debug output.
    void replyWithNothingInFlight()
    {
        ManagerRecorder rec(m);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^ReceServoCmd__err:.*01 03 02 12 34"));
        m->OnReceServoCmd(kReply);
        QVERIFY(rec.events.isEmpty());
    }

    // Only the answer to the request in flight ends it: a reply to another
    // request is dropped and the wait goes on; the drive's exception is an
    // answer, routed at once and reporting the link good.
    void onlyMatchingAnswerEndsRequest_data()
    {
        QTest::addColumn<int>("func");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("wrong");
        QTest::addColumn<QByteArray>("right");
        auto crc = [](const char* pHex) {
            QByteArray ba = QByteArray::fromHex(pHex);
            AppendCrc16(ba);
            return ba;
        };
        const QByteArray baWrite = BuildModbusFrame(6, "2001", 7);
        QTest::newRow("read, byte count of two registers")
            << 3 << 1 << crc("01030400010002") << kReply;
        QTest::newRow("write, other value") << 6 << 7 << BuildModbusFrame(6, "2001", 8) << baWrite;
        QTest::newRow("write, other address")
            << 6 << 7 << BuildModbusFrame(6, "2002", 7) << baWrite;
        QTest::newRow("write, read reply") << 6 << 7 << kReply << baWrite;
        QTest::newRow("write 16, other count")
            << 16 << 5 << crc("011020010001") << crc("011020010002");
        QTest::newRow("read, exception") << 3 << 1 << crc("028302") << crc("018302");
    }
    void onlyMatchingAnswerEndsRequest()
    {
        QFETCH(int, func);
        QFETCH(int, value);
        QFETCH(QByteArray, wrong);
        QFETCH(QByteArray, right);
        ManagerRecorder rec(m);
        m->AddServoCmd(MakeCmd(WIN_PARAMS, Page(1)), "2001", value, func);
        m->OnCheckServoCmd();
        m->OnReceServoCmd(wrong);
        QVERIFY(rec.Only("params").isEmpty());
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_PARAMS));
        m->OnReceServoCmd(right);
        QCOMPARE(rec.Only("params").size(), 1);
        QCOMPARE(rec.Only("params").first().baData, right);
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
        QCOMPARE(rec.Count("err"), 1);
        QVERIFY(rec.Only("err").first().bErr);
    }

    // In stream mode every tick sends the whole queue; an oscilloscope request
    // becomes the current one and gets every reply, of any length, and stays
    // current; a parameter read gets its empty reply as it is sent, a write
    // does not; nothing times out.
    void streamMode()
    {
        ManagerRecorder rec(m);
        m->SetStreamMode(true);
        m->AddServoCmd(MakeCmd(WIN_OSCILL, Page(0)), "6000", 1, 6);
        m->AddServoCmd(MakeCmd(WIN_PARAMS, Page(1)), "2001", 1, 3);
        m->AddServoCmd(MakeCmd(WIN_PARAMS, Page(2)), "2002", 7, 6);
        m->AddServoCmd(MakeCmd(WIN_STATUS, Page(3)), "4000", 1, 3);
        m->OnCheckServoCmd();
        QVERIFY(m->PendingCmds().isEmpty());
        QCOMPARE(rec.Count("send"), 4);
        QCOMPARE(rec.Only("params").size(), 1);
        QCOMPARE(rec.Only("params").first().pWidget, Page(1));
        QVERIFY(rec.Only("params").first().baData.isEmpty());
        // The empty reply comes before the read's own frame goes out.
        QCOMPARE(rec.events.at(1).strSig, QStringLiteral("params"));
        QCOMPARE(rec.events.at(2).strSig, QStringLiteral("send"));
        QCOMPARE(rec.events.at(2).baData, BuildModbusFrame(3, "2001", 1));
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_OSCILL));
        rec.events.clear();
        const QList<QByteArray> chunks
            = { QByteArray::fromHex("aa"), kReply, QByteArray(40, '\x55') };
        for (const QByteArray& ba : chunks)
            m->OnReceServoCmd(ba);
        QCOMPARE(rec.Only("oscill").size(), 3);
        for (int i = 0; i < chunks.size(); ++i) {
            QCOMPARE(rec.Only("oscill").at(i).baData, chunks.at(i));
            QCOMPARE(rec.Only("oscill").at(i).pWidget, Page(0));
            QCOMPARE(rec.Only("oscill").at(i).stuOscill.nTag, 6);
        }
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_OSCILL));
        QTest::qWait(600);
        QCOMPARE(rec.Count("err"), 1);
        QVERIFY(rec.Only("err").first().bErr);
        // Leaving stream mode ends the streaming request, so the capture stop that
        // follows goes out at once; a late stream chunk reaches no page.
        m->SetStreamMode(false);
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
        m->OnReceServoCmd(kReply);
        QCOMPARE(rec.Count("oscill"), 3);
    }
};

QTEST_GUILESS_MAIN(TstServoManager)
#include "tst_servomanager.moc"
