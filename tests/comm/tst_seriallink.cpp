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
#include <termios.h>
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
    void cleanup()
    {
        m->SetAutoReconnect(false);
        m->SetSerialLine(STU_SERIAL_LINE());
    }

    // Another station and framing: the port is set to the framing, every request
    // goes to the station, and only that station's answer counts (another
    // drive's frame on the shared line is passed over).
    void stationAndFraming()
    {
        STU_SERIAL_LINE stuLine;
        stuLine.nStation = 3;
        stuLine.nParity = PARITY_ODD;
        stuLine.nStopBits = 2;
        QVERIFY(m->OpenServo(m_drive->pty->SlavePath(), 19200, 0, stuLine));
        // A pseudo-terminal keeps the stop bits and the odd-parity flag of what
        // the port was set to (Linux clears the parity enable itself).
        termios tio {};
        QCOMPARE(tcgetattr(m_drive->pty->MasterFd(), &tio), 0);
        QCOMPARE(tio.c_cflag & (PARODD | CSTOPB | CSIZE), tcflag_t(PARODD | CSTOPB | CS8));
        QCOMPARE(cfgetospeed(&tio), speed_t(B19200));

        QByteArray baOther = QByteArray::fromHex("0103020001");
        AppendCrc16(baOther);
        QByteArray baOwn = QByteArray::fromHex("0303020A0B");
        AppendCrc16(baOwn);
        QList<QByteArray> listSeen;
        m_drive->peer->SetStation(3);
        m_drive->peer->SetRule([&](const QByteArray& baRequest) {
            listSeen.append(baRequest);
            return baOther + baOwn;
        });
        ManagerRecorder rec(m);
        QVERIFY(m->AddServoCmd(ParamCmd(), "2001", 1, 3));
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 1, 3000);
        QCOMPARE(rec.Only("params").last().baData, baOwn);
        QCOMPARE(listSeen, QList<QByteArray>({ BuildModbusFrame(3, "2001", 1, 3) }));

        // Back to the defaults at the next open.
        QVERIFY(m->OpenServo(m_drive->pty->SlavePath(), 115200, 0, STU_SERIAL_LINE()));
        QCOMPARE(tcgetattr(m_drive->pty->MasterFd(), &tio), 0);
        QCOMPARE(tio.c_cflag & (PARODD | CSTOPB | CSIZE), tcflag_t(CS8));
    }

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

    // Bytes that answer no request are never handed on: a reply with another
    // byte count or from another slave, a damaged reply, stray bytes. Noise
    // before a good reply and bytes after it do not hide the reply itself.
    void nonAnswersDropped_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("splitAt");
        QTest::addColumn<QString>("routed"); // hex of the reply routed; empty: time-out
        QByteArray baCount = QByteArray::fromHex("010304beef0102");
        AppendCrc16(baCount);
        QByteArray baOther = QByteArray::fromHex("0203021234");
        AppendCrc16(baOther);
        const QByteArray baGood = DrivePeer::ReadReply({ 0xBEEF });
        QByteArray baCorrupt = baGood;
        baCorrupt[4] = char(baCorrupt.at(4) ^ 0x10);
        QTest::newRow("byte count not asked for") << baCount << 4 << QString();
        QTest::newRow("another slave") << baOther << 3 << QString();
        QTest::newRow("damaged") << baCorrupt << -1 << QString();
        QTest::newRow("short") << baGood.left(5) << -1 << QString();
        QTest::newRow("bytes after a whole reply")
            << baGood + QByteArray::fromHex("0103020000") << -1 << QString(baGood.toHex());
        QTest::newRow("noise before the reply")
            << QByteArray::fromHex("ff0103") + baGood << 2 << QString(baGood.toHex());
        QTest::newRow("another slave, then the reply")
            << baOther + baGood << 7 << QString(baGood.toHex());
    }
    void nonAnswersDropped()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, splitAt);
        QFETCH(QString, routed);
        QVERIFY(Open(9600));
        DrivePeer& peer = *m_drive->peer;
        peer.SetBaud(9600);
        peer.SetRule([reply](const QByteArray&) { return reply; });
        DrivePeer::Shape split;
        split.nSplitAt = splitAt;
        split.nSplitPauseMs = 2;
        peer.PushShape(split);
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 1, 3000);
        QTest::qWait(100);
        QCOMPARE(QString(rec.Only("params").first().baData.toHex()), routed);
        QCOMPARE(rec.Count("params"), 1);
        QCOMPARE(rec.Count("err"), 1);
        QCOMPARE(rec.Only("err").first().bErr, !routed.isEmpty());
    }

    // On a line that echoes the master (a two-wire RS-485 adapter), the copy of
    // a request is never its answer: a read learns that the line echoes, and
    // from then on the first copy of every request is dropped, so a write
    // counts only when the drive's own copy comes. With no drive behind the
    // adapter, nothing passes for an answer.
    void echoingLine()
    {
        DrivePeer& peer = *m_drive->peer;
        peer.SetRegister(0x2001, 0x0A0B);
        bool bDrive = true;
        peer.SetRule([&peer, &bDrive](const QByteArray& baRequest) {
            return bDrive ? baRequest + peer.AnswerFromRegisters(baRequest) : baRequest;
        });
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 1, 3000);
        QCOMPARE(rec.Only("params").last().baData, DrivePeer::ReadReply({ 0x0A0B }));
        QVERIFY(m->SerialLink()->IsEchoLine());
        m->AddServoCmd(ParamCmd(), "2001", 0x0C0D, 6);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 3, 3000);
        QCOMPARE(rec.Only("params").at(1).baData, BuildModbusFrame(6, "2001", 0x0C0D));
        QCOMPARE(rec.Only("params").at(2).baData, DrivePeer::ReadReply({ 0x0C0D }));
        QCOMPARE(rec.Count("err"), 1);

        // The drive goes away; the adapter still echoes.
        bDrive = false;
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        m->AddServoCmd(ParamCmd(), "2001", 0x0E0F, 6);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 5, 5000);
        QVERIFY(rec.Only("params").at(3).baData.isEmpty());
        QVERIFY(rec.Only("params").at(4).baData.isEmpty());
        QCOMPARE(rec.Only("err").last().bErr, false);
    }

    // A reply later than the time-out is never taken for the next request's:
    // the link waits it out before sending again.
    void lateReplyNeverAnswersTheNext()
    {
        DrivePeer& peer = *m_drive->peer;
        peer.SetRegister(0x2001, 0x1111);
        peer.SetRegister(0x2002, 0x2222);
        DrivePeer::Shape late;
        late.nDelayMs = 480;
        peer.PushShape(late);
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        m->AddServoCmd(ParamCmd(), "2002", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 2, 5000);
        QVERIFY(rec.Only("params").at(0).baData.isEmpty());
        QCOMPARE(rec.Only("params").at(1).baData, DrivePeer::ReadReply({ 0x2222 }));
    }

    // Every request leaves the line quiet for 3.5 characters after the last
    // byte that crossed it (4.01 ms at 9600 bit/s), also when the next request
    // is queued while the reply is handled.
    void silenceBeforeEachRequest()
    {
        QVERIFY(Open(9600));
        DrivePeer& peer = *m_drive->peer;
        peer.SetBaud(9600);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> listArrivals;
        peer.SetRule([&](const QByteArray& baRequest) {
            listArrivals << clock.nsecsElapsed();
            return peer.AnswerFromRegisters(baRequest);
        });
        ManagerRecorder rec(m);
        for (int i = 0; i < 20; ++i)
            m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 20, 5000);
        // Request 8 bytes, reply 7 bytes at 10 bits each, then the silence: the
        // next request arrives complete no sooner than that after the previous.
        const qint64 nMinNs = ServoModbus::LineNs(9600, 7 + 8) + ServoModbus::SilenceNs(9600);
        for (int i = 1; i < listArrivals.size(); ++i)
            QVERIFY2(listArrivals.at(i) - listArrivals.at(i - 1) >= nMinNs,
                qPrintable(QString::number(listArrivals.at(i) - listArrivals.at(i - 1))));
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
        // The port's own reason reaches the caller.
        QVERIFY2(
            m->LastError().startsWith(QStringLiteral("打开失败：")) && m->LastError().size() > 5,
            qPrintable(m->LastError()));
        QCOMPARE(m->LastError(), QStringLiteral("打开失败：") + m->SerialLink()->LastError());
        QVERIFY(Open(115200));
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 6, 3000);
    }

    // The record of a support case holds every byte that crossed the line,
    // also those the link did not take for an answer (here the line's echo).
    void trafficRecordHoldsTheLine()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath(QStringLiteral("traffic.log"));
        QVERIFY(m->SetTrafficLog(strPath));
        DrivePeer& peer = *m_drive->peer;
        peer.SetRegister(0x2001, 0x0A0B);
        peer.SetRule([&peer](const QByteArray& baRequest) {
            return baRequest + peer.AnswerFromRegisters(baRequest);
        });
        ManagerRecorder rec(m);
        m->AddServoCmd(ParamCmd(), "2001", 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rec.Count("params"), 1, 3000);
        QVERIFY(m->SetTrafficLog(QString()));
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString strAll = QString::fromUtf8(file.readAll());
        const QString strRequest = BuildModbusFrame(3, "2001", 1).toHex(' ');
        const QString strReply = DrivePeer::ReadReply({ 0x0A0B }).toHex(' ');
        QVERIFY2(strAll.contains(QStringLiteral(" TX ") + strRequest), qPrintable(strAll));
        // What was read comes in chunks as it arrived: joined, echo then answer.
        QString strIn;
        for (const QString& strLine : strAll.split('\n')) {
            const int nAt = strLine.indexOf(QStringLiteral(" RX "));
            if (nAt >= 0)
                strIn += (strIn.isEmpty() ? "" : " ") + strLine.mid(nAt + 4);
        }
        QCOMPARE(strIn, strRequest + ' ' + strReply);
    }

    // The port watch reopens after the errors of a device that went away or
    // failed (the error codes with bit 0 or bit 3 set): not after a refused
    // permission, a parity error or a break.
    void reopenErrors()
    {
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        const QList<QSerialPort::SerialPortError> listNot
            = { QSerialPort::NoError, QSerialPort::PermissionError, QSerialPort::ParityError,
                  QSerialPort::BreakConditionError };
#else
        const QList<QSerialPort::SerialPortError> listNot
            = { QSerialPort::NoError, QSerialPort::PermissionError };
#endif
        for (int nCode = QSerialPort::NoError; nCode <= QSerialPort::NotOpenError; ++nCode) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
            // Qt 6 no longer has the parity, framing and break errors (4 to 6).
            if (nCode >= 4 && nCode <= 6)
                continue;
#endif
            const auto eError = QSerialPort::SerialPortError(nCode);
            QCOMPARE(ServoModbus::IsReopenError(eError), (nCode & 9) != 0);
            QCOMPARE(ServoModbus::IsReopenError(eError), !listNot.contains(eError));
        }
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
