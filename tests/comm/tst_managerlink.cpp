// The manager over a link put in with SetLink (no port, no adapter): routing
// and time-outs on both link types, refusals with their reason, opening in the
// background, and the traffic record.
#include "fakeservolink.h"
#include "managerrecorder.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "servoreply.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
int g_pages[3];

STU_SERVO_CMD Cmd(int nWinType, int nPage = 0)
{
    STU_SERVO_CMD cmd;
    cmd.nWinType = nWinType;
    cmd.pWidget = &g_pages[nPage];
    return cmd;
}

// The drive's answer to a one-register read of 0x1234, on either link.
QByteArray ReadAnswer(int nMode)
{
    QByteArray ba = QByteArray::fromHex("0103021234");
    if (nMode == COMM_CANBUS)
        return ba + QByteArray(3, '\0');
    AppendCrc16(ba);
    return ba;
}

constexpr int kShortTimeoutMs = 100;
}

Q_DECLARE_METATYPE(QList<int>)

class TstManagerLink : public QObject
{
    Q_OBJECT
private:
    ServoManageCtl* m = ServoManageCtl::GetInstance();
    std::unique_ptr<FakeServoLink> m_pLink;

    // A fresh fake link of the given kind, open, with a short time-out.
    FakeServoLink& Use(int nMode)
    {
        m_pLink = std::make_unique<FakeServoLink>(nMode);
        m->SetLink(m_pLink.get());
        m->SetStreamMode(false);
        if (!m->OpenServo(QString(), 115200, 0))
            qFatal("the fake link did not open");
        m->SetTimeoutMs(kShortTimeoutMs);
        return *m_pLink;
    }

private slots:
    void cleanup()
    {
        m->SetStreamMode(false);
        // Whatever is left in flight runs out before the next test.
        QTRY_COMPARE_WITH_TIMEOUT(m->CurrentCmd().nWinType, int(WIN_NONE), 2000);
        m->SetLink(nullptr);
        m_pLink.reset();
    }

    // The link type follows the link put in; the built-in links come back.
    void setLinkChoosesTheLink()
    {
        FakeServoLink& link = Use(COMM_CANBUS);
        QCOMPARE(m->GetCommMode(), int(COMM_CANBUS));
        QCOMPARE(m->Link(), &link);
        QCOMPARE(link.nGuardMs, kShortTimeoutMs);
        m->SetCommMode(QStringLiteral("MODBUS"));
        QCOMPARE(m->Link(), static_cast<ServoLink*>(m->SerialLink()));
        m->SetCommMode(QStringLiteral("CANBUS"));
        QCOMPARE(m->Link(), &link);
        m->SetLink(nullptr);
        QCOMPARE(m->Link(), static_cast<ServoLink*>(m->CanLink()));
        // A link that goes away gives way to the built-in one.
        auto pGone = std::make_unique<FakeServoLink>(COMM_MODBUS);
        m->SetLink(pGone.get());
        pGone.reset();
        QCOMPARE(m->Link(), static_cast<ServoLink*>(m->SerialLink()));
        QCOMPARE(m->GetCommMode(), int(COMM_MODBUS));
    }

    // One request at a time on both links, frames built for the link, each
    // answer to its own page; the next request leaves with the answer.
    void routingOnBothLinks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("serial") << int(COMM_MODBUS);
        QTest::newRow("CAN") << int(COMM_CANBUS);
    }
    void routingOnBothLinks()
    {
        QFETCH(int, mode);
        FakeServoLink& link = Use(mode);
        ManagerRecorder rec(m);
        QVERIFY(m->AddServoCmd(Cmd(WIN_STATUS, 0), "2001", 1, FUNC_READ));
        QVERIFY(m->AddServoCmd(Cmd(WIN_PARAMS, 1), "2002", 1, FUNC_READ));
        m->OnCheckServoCmd();
        m->OnCheckServoCmd();
        QCOMPARE(link.listSent, QList<QByteArray>({ BuildServoRequest(mode, 3, "2001", 1) }));
        link.Deliver(ReadAnswer(mode));
        QCOMPARE(link.listSent.size(), 2);
        QCOMPARE(link.listSent.last(), BuildServoRequest(mode, 3, "2002", 1));
        link.Deliver(ReadAnswer(mode));
        QCOMPARE(rec.Replies(), QStringList({ "status", "err:true", "params" }));
        QCOMPARE(rec.Only("status").first().pWidget, static_cast<void*>(&g_pages[0]));
        QCOMPARE(rec.Only("params").first().pWidget, static_cast<void*>(&g_pages[1]));
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
    }

    // Sample frames reach the oscilloscope (or the main window's capture) and
    // leave the request in flight waiting for its own answer; short ones and
    // those during another page's request reach nobody.
    void sampleFrames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("during main request")
            << int(WIN_MAIN) << 8 << QStringList({ "oscill", "err:true" });
        QTest::newRow("during capture request")
            << int(WIN_OSCILL) << 8 << QStringList({ "oscill", "err:true" });
        // Not for the status page, but the drive is there.
        QTest::newRow("during status request")
            << int(WIN_STATUS) << 8 << QStringList({ "err:true" });
        QTest::newRow("6 bytes") << int(WIN_OSCILL) << 6 << QStringList();
    }
    void sampleFrames()
    {
        QFETCH(int, kind);
        QFETCH(int, length);
        QFETCH(QStringList, replies);
        FakeServoLink& link = Use(COMM_CANBUS);
        ManagerRecorder rec(m);
        m->AddServoCmd(Cmd(kind), "3000", 1, FUNC_READ);
        m->OnCheckServoCmd();
        link.Deliver(QByteArray(length, '\x11'), ServoLink::Sample);
        QCOMPARE(rec.Replies(), replies);
        if (rec.Count("oscill") > 0)
            QCOMPARE(rec.Only("oscill").first().stuOscill.nDataFrame, 1);
        QCOMPARE(m->CurrentCmd().nWinType, kind);
        link.Deliver(ReadAnswer(COMM_CANBUS));
        QCOMPARE(m->CurrentCmd().nWinType, int(WIN_NONE));
        const QString strReply = kind == WIN_MAIN ? "main"
            : kind == WIN_OSCILL                  ? "oscill"
                                                  : "status";
        QStringList listPages = rec.Replies();
        listPages.removeAll(QStringLiteral("err:true"));
        QCOMPARE(listPages.last(), strReply);
        if (kind == WIN_OSCILL)
            QCOMPARE(rec.Only("oscill").last().stuOscill.nDataFrame, 0);
    }

    // On the sample identifiers only the echo of the request in flight (its
    // station, function and address) is an answer; frames that merely look
    // like a reply or an exception are sample sets.
    void sampleIdEchoes_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("dataFrame");
        const auto h = [](const char* psz) { return QByteArray::fromHex(psz); };
        for (bool bStream : { true, false }) {
            const char* pszMode = bStream ? "stream" : "request";
            QTest::addRow("%s: echo of the write", pszMode)
                << bStream << h("0106600600010000") << 0;
            QTest::addRow("%s: write to another register", pszMode)
                << bStream << h("0106600700010000") << 1;
            QTest::addRow("%s: read reply", pszMode) << bStream << h("0103021234000000") << 1;
            QTest::addRow("%s: exception", pszMode) << bStream << h("0186020000000000") << 1;
            QTest::addRow("%s: 0x65", pszMode) << bStream << h("0165600600000000") << 1;
        }
    }
    void sampleIdEchoes()
    {
        QFETCH(bool, stream);
        QFETCH(QByteArray, frame);
        QFETCH(int, dataFrame);
        FakeServoLink& link = Use(COMM_CANBUS);
        ManagerRecorder rec(m);
        m->AddServoCmd(Cmd(WIN_OSCILL), "6006", 1, FUNC_WRITE_ONE);
        m->SetStreamMode(stream);
        m->OnCheckServoCmd();
        link.Deliver(frame, ServoLink::Sample);
        QCOMPARE(rec.Count("oscill"), 1);
        QCOMPARE(rec.Only("oscill").first().stuOscill.nDataFrame, dataFrame);
        // Outside stream mode the echo ends the request like any answer.
        QCOMPARE(
            m->CurrentCmd().nWinType, !stream && dataFrame == 0 ? int(WIN_NONE) : int(WIN_OSCILL));
        m->SetStreamMode(false);
    }

    // A request that gets no answer times out once the time-out has passed
    // since it was on the line; a frame the link still holds back (the serial
    // link's silence and guard) is given twice the time-out and more.
    void timeOuts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("onLine");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("serial, on the line") << int(COMM_MODBUS) << true << 90 << 250;
        QTest::newRow("CAN, on the line") << int(COMM_CANBUS) << true << 90 << 250;
        QTest::newRow("serial, held back") << int(COMM_MODBUS) << false << 390 << 700;
    }
    void timeOuts()
    {
        QFETCH(int, mode);
        QFETCH(bool, onLine);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        FakeServoLink& link = Use(mode);
        link.bWrittenAtOnce = onLine;
        ManagerRecorder rec(m);
        m->AddServoCmd(Cmd(WIN_PARAMS), "2001", 1, FUNC_READ);
        m->AddServoCmd(Cmd(WIN_ALARM, 1), "3000", 1, FUNC_READ);
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("err"), 1, 3000);
        const qint64 nMs = clock.elapsed();
        QVERIFY2(nMs >= minMs && nMs < maxMs, qPrintable(QString::number(nMs)));
        QCOMPARE(rec.Replies(), QStringList({ "params:empty", "err:false" }));
        QCOMPARE(link.nTimedOut, 1);
        // The lost request is not sent again; the next one goes out, and an
        // answer to it reports the link good again.
        m->SetTimeoutMs(2000);
        QTRY_COMPARE(link.listSent.size(), 2);
        link.PutOnLine();
        link.Deliver(ReadAnswer(mode));
        QCOMPARE(rec.Replies(), QStringList({ "params:empty", "err:false", "alarm", "err:true" }));
    }

    // Nothing is queued while the link is closed, and the caller learns why;
    // a value the CAN frame cannot carry is refused with the reply check's words.
    void refusalsSayWhy()
    {
        FakeServoLink& link = Use(COMM_CANBUS);
        QVERIFY(!m->AddServoCmd(Cmd(WIN_PARAMS), "2001", 0x12345, FUNC_WRITE_TWO));
        QCOMPARE(m->LastError(), WriteRefusal(COMM_CANBUS, FUNC_WRITE_TWO, 0x12345));
        m->CloseServo();
        QVERIFY(!m->IsServoOpen());
        QVERIFY(!m->AddServoCmd(Cmd(WIN_PARAMS), "2001", 1, FUNC_READ));
        QVERIFY(m->LastError().contains(QStringLiteral("未连接")));
        QVERIFY(m->PendingCmds().isEmpty());
        QVERIFY(link.listSent.isEmpty());
    }

    // A link that opens in the background: OpenServo returns when it is open
    // (or has failed, with the link's reason), and nothing goes out meanwhile.
    void openInBackground_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("opens") << true;
        QTest::newRow("fails") << false;
    }
    void openInBackground()
    {
        QFETCH(bool, ok);
        FakeServoLink& link = Use(COMM_MODBUS);
        m->CloseServo();
        link.bAsyncOpen = true;
        link.strOpenError = QStringLiteral("Permission denied");
        QTimer::singleShot(50, &link, [&link, ok] { link.FinishOpen(ok); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m->OpenServo(QStringLiteral("/dev/ttyX"), 9600, 0), ok);
        QVERIFY(clock.elapsed() >= 40);
        QCOMPARE(m->IsServoOpen(), ok);
        QCOMPARE(m->LastError(), ok ? QString() : QStringLiteral("打开失败：Permission denied"));

        // Requests queued before a reopen never go out, also when the link's
        // state is there before its signal.
        if (ok) {
            QVERIFY(m->AddServoCmd(Cmd(WIN_STATUS), "2001", 1, FUNC_READ));
            link.listSent.clear();
            QTimer::singleShot(20, &link, [&link] { link.FinishOpenLate(50); });
            QVERIFY(m->OpenServo(QStringLiteral("/dev/ttyX"), 9600, 0));
            QVERIFY(m->PendingCmds().isEmpty());
            QVERIFY(link.listSent.isEmpty());
        }

        // An open refused at once says why too.
        m->CloseServo();
        link.bAsyncOpen = false;
        link.bOpenResult = false;
        QVERIFY(!m->OpenServo(QStringLiteral("/dev/ttyX"), 9600, 0));
        QCOMPARE(m->LastError(), QStringLiteral("打开失败：Permission denied"));
    }

    // The link's settings reach whichever link is active.
    void settingsReachTheLink()
    {
        FakeServoLink& link = Use(COMM_MODBUS);
        link.nDevices = 3;
        m->SetStreamMode(true);
        QVERIFY(link.bStreamMode);
        m->SetStreamMode(false);
        QVERIFY(!link.bStreamMode);
        m->SetAutoReconnect(true);
        QVERIFY(link.bAutoReconnect);
        m->SetAutoReconnect(false);
        QCOMPARE(m->FindCanDevice(), 3);
        m->SetTimeoutMs(250);
        QCOMPARE(link.nGuardMs, 250);
    }

    // The station goes into every serial request from the moment it is chosen,
    // and the framing reaches the link; CAN frames keep their layout.
    void stationOfRequests()
    {
        FakeServoLink& link = Use(COMM_MODBUS);
        STU_SERIAL_LINE stuLine;
        stuLine.nStation = 5;
        stuLine.nParity = PARITY_ODD;
        stuLine.nStopBits = 2;
        m->SetSerialLine(stuLine);
        const auto restore = qScopeGuard([this] { m->SetSerialLine(STU_SERIAL_LINE()); });
        QVERIFY(link.stuLine == stuLine);
        ManagerRecorder rec(m);
        QVERIFY(m->AddServoCmd(Cmd(WIN_PARAMS, 0), "2000", 1, FUNC_WRITE_ONE));
        m->OnCheckServoCmd();
        QCOMPARE(link.listSent, QList<QByteArray>({ QByteArray::fromHex("050620000001424e") }));
        // Station 1's echo of the same write is no answer; station 5's is.
        link.Deliver(BuildModbusFrame(6, "2000", 1, 1));
        QCOMPARE(rec.Count("params"), 0);
        link.Deliver(link.listSent.first());
        QCOMPARE(rec.Count("params"), 1);

        FakeServoLink& can = Use(COMM_CANBUS);
        QVERIFY(m->AddServoCmd(Cmd(WIN_PARAMS, 0), "2000", 1, FUNC_WRITE_ONE));
        m->OnCheckServoCmd();
        QCOMPARE(can.listSent, QList<QByteArray>({ BuildCanData(6, "2000", 1) }));
    }

    // The traffic record gets the link's bytes and the manager's events.
    void trafficRecord()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath(QStringLiteral("traffic.log"));
        QVERIFY(m->SetTrafficLog(strPath));
        FakeServoLink& link = Use(COMM_MODBUS);
        ManagerRecorder rec(m);
        link.Trace(QByteArray::fromHex("0103021234"));
        m->AddServoCmd(Cmd(WIN_STATUS), "2001", 1, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("err"), 1, 2000);
        QVERIFY(m->SetTrafficLog(QString()));
        link.Trace(QByteArray::fromHex("ff")); // no longer recorded
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
        for (const QString& strLine : lines)
            QVERIFY2(stamp.match(strLine).hasMatch(), qPrintable(strLine));
        const QString strAll = lines.join('\n');
        QVERIFY(strAll.contains(QStringLiteral(" RX 01 03 02 12 34")));
        QVERIFY(strAll.contains(QStringLiteral(" -- no answer in 100 ms")));
        QVERIFY(!strAll.contains(QStringLiteral(" RX ff")));

        QVERIFY(!m->SetTrafficLog(dir.filePath(QStringLiteral("no/such/dir/traffic.log"))));
        QVERIFY(!m->LastError().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstManagerLink)
#include "tst_managerlink.moc"
