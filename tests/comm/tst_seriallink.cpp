#include "drivepeer.h"
#include "managerrecorder.h"
#include "ptypair.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servomodbus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {
int g_page;

STU_SERVO_CMD ParamCmd()
{
    STU_SERVO_CMD cmd;
    cmd.nWinType = WIN_PARAMS;
    cmd.pWidget = &g_page;
    return cmd;
}

// One drive on a fresh pseudo-terminal. The peer goes before its pty.
struct Drive
{
    std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
    std::unique_ptr<DrivePeer> peer = std::make_unique<DrivePeer>(*pty);
};
}

// The serial link and the manager over a real pseudo-terminal pair, with a
// scripted drive on the other end.
class TstSerialLink : public QObject
{
    Q_OBJECT
private:
    ServoManageCtl* m = ServoManageCtl::GetInstance();
    std::unique_ptr<Drive> m_drive;

    bool Open(int nBaud, const QString& strPort = QString())
    {
        return m->OpenServo(strPort.isEmpty() ? m_drive->pty->SlavePath() : strPort, nBaud, 0);
    }

private slots:
    void init()
    {
        m->SetCommMode(QStringLiteral("MODBUS"));
        m->SetStreamMode(false);
        m->SetAutoReconnect(false);
        auto drive = std::make_unique<Drive>();
        QVERIFY(drive->pty->IsValid());
        QVERIFY(m->OpenServo(drive->pty->SlavePath(), 115200, 0));
        m_drive = std::move(drive);
        QTRY_COMPARE_WITH_TIMEOUT(m->CurrentCmd().nWinType, int(WIN_NONE), 2000);
    }
    void cleanup() { m->SetAutoReconnect(false); }

    // A reply that straddles reads, split at any byte and resumed after longer
    // than both the poll and the quiet time, reaches the page once and whole.
    void splitReplyRoutedWholeOnce_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("func");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("splitAt");
        struct Kind
        {
            const char* pName;
            int nFunc, nValue, nReplyLen;
        };
        const Kind kinds[] = { { "read1", 3, 1, 7 }, { "read2", 3, 2, 9 }, { "write6", 6, 0x55, 8 },
            { "write16", 16, 0x12345678, 8 } };
        for (int nBaud : { 9600, 115200 })
            for (const Kind& k : kinds)
                for (int nAt = 1; nAt < k.nReplyLen; ++nAt)
                    QTest::addRow("%d %s at %d", nBaud, k.pName, nAt)
                        << nBaud << k.nFunc << k.nValue << nAt;
    }
    void splitReplyRoutedWholeOnce()
    {
        QFETCH(int, baud);
        QFETCH(int, func);
        QFETCH(int, value);
        QFETCH(int, splitAt);
        QVERIFY(Open(baud));
        DrivePeer& peer = *m_drive->peer;
        peer.SetBaud(baud);
        peer.SetRegister(0x2001, 0xBEEF);
        peer.SetRegister(0x2002, 0x0102);
        DrivePeer::Shape split;
        split.nSplitAt = splitAt;
        split.nSplitPauseMs = 45;
        peer.PushShape(split);
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", value, func);
        QVERIFY(QTest::qWaitFor([&] { return rec.Count("params") > 0; }, 3000));
        const QByteArray baRequest = BuildModbusFrame(func, "2001", value);
        const QByteArray baExpected = func == 3
            ? DrivePeer::ReadReply(
                value == 1 ? QList<quint16> { 0xBEEF } : QList<quint16> { 0xBEEF, 0x0102 })
            : DrivePeer::EchoReply(baRequest);
        QCOMPARE(rec.Only("params").first().baData.toHex(' '), baExpected.toHex(' '));
        QTest::qWait(50);
        QCOMPARE(rec.Replies(), QStringList({ "params", "err:true" }));
        QCOMPARE(peer.Requests(), QList<QByteArray>({ baRequest }));
    }

    // Replies whose header does not tell their length are handed on once the
    // line has been quiet, whole; so are bytes that follow a complete reply.
    void unframedReplyHandedOnWhenQuiet_data()
    {
        QTest::addColumn<int>("func");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("splitAt");
        QTest::addColumn<QStringList>("routed");
        QByteArray baScope = QByteArray::fromHex("0165");
        baScope.append(QByteArray(18, '\x5a'));
        QByteArray baCount = QByteArray::fromHex("010304beef0102");
        AppendCrc16(baCount);
        QByteArray baOther = QByteArray::fromHex("02030212 34");
        AppendCrc16(baOther);
        QTest::newRow("scope data, short pause")
            << 101 << baScope << 10 << QStringList { baScope.toHex() };
        QTest::newRow("byte count not asked for")
            << 3 << baCount << 4 << QStringList { baCount.toHex() };
        QTest::newRow("another slave") << 3 << baOther << 3 << QStringList { baOther.toHex() };
        QByteArray baTrailing = DrivePeer::ReadReply({ 0xBEEF });
        baTrailing.append(QByteArray::fromHex("0103020000"));
        QTest::newRow("bytes after a whole reply")
            << 3 << baTrailing << -1 << QStringList { baTrailing.left(7).toHex() };
    }
    void unframedReplyHandedOnWhenQuiet()
    {
        QFETCH(int, func);
        QFETCH(QByteArray, reply);
        QFETCH(int, splitAt);
        QFETCH(QStringList, routed);
        QVERIFY(Open(9600));
        DrivePeer& peer = *m_drive->peer;
        peer.SetBaud(9600);
        peer.SetRule([reply](const QByteArray&) { return reply; });
        DrivePeer::Shape split;
        split.nSplitAt = splitAt;
        split.nSplitPauseMs = 2; // well inside the 20 ms quiet time
        peer.PushShape(split);
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, func);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 1, 3000);
        QTest::qWait(100);
        QStringList listRouted;
        for (const auto& e : rec.Only("params"))
            listRouted << e.baData.toHex();
        QCOMPARE(listRouted, routed);
        QCOMPARE(rec.Count("err"), 1);
        QVERIFY(rec.Only("err").first().bErr);
    }

    // The link and the manager pass a reply on unchecked; the page judges its CRC.
    void corruptReplyPassedOn()
    {
        m_drive->peer->SetRegister(0x2001, 0x0102);
        DrivePeer::Shape corrupt;
        corrupt.nCorruptAt = 6;
        m_drive->peer->PushShape(corrupt);
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QVERIFY(QTest::qWaitFor([&] { return rec.Count("params") > 0; }, 3000));
        QTest::qWait(50);
        QCOMPARE(rec.Replies(), QStringList({ "params", "err:true" }));
        const QByteArray baGot = rec.Only("params").first().baData;
        QCOMPARE(baGot.left(6), DrivePeer::ReadReply({ 0x0102 }).left(6));
        QCOMPARE(baGot.size(), 7);
        QVERIFY(!CheckCrc16(baGot));
    }

    // An unanswered request, the only one queued, times out about 400 ms after
    // it went out, once, and is not sent again.
    void loneRequestTimesOut()
    {
        DrivePeer::Shape withhold;
        withhold.bWithhold = true;
        m_drive->peer->SetShape(withhold);
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("err"), 1, 3000);
        QCOMPARE(rec.Replies(), QStringList({ "params:empty", "err:false" }));
        const qint64 nAfterMs = rec.Only("err").first().nAtMs - rec.Only("send").first().nAtMs;
        QVERIFY2(nAfterMs >= 380 && nAfterMs < 1000, qPrintable(QString::number(nAfterMs)));
        QTest::qWait(500);
        QCOMPARE(rec.Count("err"), 1);
        QCOMPARE(m_drive->peer->RequestCount(), 1);
    }

    // Open, close and reopen while the worker runs, also back to back without
    // the event loop in between; each open empties the queue.
    void openCloseReopen()
    {
        DrivePeer& peer = *m_drive->peer;
        peer.SetRegister(0x2001, 0x0A0B);
        ManagerRecorder rec(m);
        for (int i = 0; i < 5; ++i) {
            m->AddServoCmd(ParamCmd(), "2001", 1, 3);
            QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), i + 1, 3000);
            QCOMPARE(rec.Only("params").last().baData, DrivePeer::ReadReply({ 0x0A0B }));
            m->CloseServo();
            QVERIFY(!m->IsServoOpen());
            m->AddServoCmd(ParamCmd(), "2001", 1, 3);
            QVERIFY(m->PendingCmds().isEmpty());
            if (i % 2)
                QTest::qWait(40);
            QVERIFY(Open(i % 2 ? 9600 : 115200));
            QVERIFY(m->IsServoOpen());
            if (i == 3)
                QVERIFY(Open(115200)); // reopening an open port
        }
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QVERIFY(Open(115200));
        QVERIFY(m->PendingCmds().isEmpty());
        QTest::qWait(100);
        QCOMPARE(rec.Count("params"), 5);
        QCOMPARE(rec.Only("err").size(), 5); // one good report after every open
        for (const auto& e : rec.Only("err"))
            QVERIFY(e.bErr);

        const QString strMissing = QDir::temp().filePath("no-such-tty-here");
        QVERIFY(!Open(115200, strMissing));
        QVERIFY(!m->IsServoOpen());
        QVERIFY(Open(115200));
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 6, 3000);
    }

    // The port watch reopens a port that failed (here the other end went away
    // and came back under the same name) only while self-reopening is on and
    // the user has not closed the link.
    void portWatchReopens_data()
    {
        QTest::addColumn<bool>("autoReconnect");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("reopen on") << true << false << true;
        QTest::newRow("reopen off") << false << false << false;
        QTest::newRow("closed by the user") << true << true << false;
    }
    void portWatchReopens()
    {
        QFETCH(bool, autoReconnect);
        QFETCH(bool, closeFirst);
        QFETCH(bool, reopened);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The serial port's lock file is named after the device's file name.
        const QString strLink = dir.filePath(QStringLiteral("ttyWatch%1").arg(getpid()));
        QVERIFY(QFile::link(m_drive->pty->SlavePath(), strLink));
        QVERIFY(Open(115200, strLink));
        m->SetAutoReconnect(autoReconnect);
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 1, 3000);
        if (closeFirst)
            m->CloseServo();

        // The adapter goes away and comes back under the same name.
        m_drive.reset();
        QTest::qWait(100);
        m_drive = std::make_unique<Drive>();
        QVERIFY(QFile::remove(strLink));
        QVERIFY(QFile::link(m_drive->pty->SlavePath(), strLink));

        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 1600 && m_drive->peer->RequestCount() == 0) {
            m->AddServoCmd(ParamCmd(), "2001", 1, 3);
            QTest::qWait(200);
        }
        if (reopened) {
            QTRY_VERIFY_WITH_TIMEOUT(m_drive->peer->RequestCount() > 0, 1000);
            QTRY_VERIFY_WITH_TIMEOUT(!rec.Only("params").last().baData.isEmpty(), 2000);
            QVERIFY(m->IsServoOpen());
        } else {
            QCOMPARE(m_drive->peer->RequestCount(), 0);
            QCOMPARE(m->IsServoOpen(), !closeFirst);
        }
        m->SetAutoReconnect(false);
    }
};

QTEST_GUILESS_MAIN(TstSerialLink)
#include "tst_seriallink.moc"
