/*
 * End-to-end tests of the tool's ServoManageCtl singleton against the simulated drive that
 * SimProcess starts behind a pseudo-terminal. Connect starts the simulator with its options and
 * opens the port in MODBUS mode. Collector gathers the replies routed back to its own commands and
 * the link reports. The scope test collects its stream chunks and passes them through
 * ScopeFrameAssembler and DecodeSerialSampleFrame. RawMaster bypasses the tool: it writes raw
 * request bytes to the same port and times each reply byte, to test the simulator as a Modbus RTU
 * slave. Simulator counters are read from its output after Stop.
 */
#include "scopestream.h"
#include "servoconv.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "simprocess.h"
#include "simregisters.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The tool's manager against the real simulated drive over its pseudo-terminal.
namespace {

// One parameter as read from the model: the address without its hex mark, the type name and the
// default value.
struct Param
{
    QString strAddr;
    QString strType;
    qint64 nDef = 0;
};

// First parameter of the bundled model matching the predicate, read straight from the XML.
template <typename Pred> Param FindParam(Pred pred)
{
    QFile file(SimProcess::BundledModel());
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return {};
    const QDomNodeList list = doc.elementsByTagName(QStringLiteral("PARAM"));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement el = list.at(i).toElement();
        // Only PARAM elements whose grandparent is PARAMS are considered; others elsewhere in the
        // model are skipped.
        if (el.parentNode().parentNode().toElement().tagName() != QLatin1String("PARAMS"))
            continue;
        Param p;
        p.strAddr = StripHexMark(el.attribute(QStringLiteral("addr")));
        p.strType = el.attribute(QStringLiteral("type"));
        // A def that is not a number parses as 0, so a predicate asking for a non-zero default
        // skips it.
        p.nDef = el.attribute(QStringLiteral("def")).toLongLong();
        if (pred(p))
            return p;
    }
    // An empty Param, with an empty address, means the file was unreadable or nothing matched; the
    // tests check the address for this.
    return {};
}

// Collects what the manager routes to parameter requesters and its link reports.
class Collector : public QObject
{
public:
    // Raw reply frames in arrival order; an empty one stands for a request that got no answer.
    QList<QByteArray> listReplies;
    // Every link report the manager emits, whichever command caused it.
    QList<bool> listReports;
    explicit Collector(ServoManageCtl* pManager)
    {
        // Replies are routed by pWidget, so only those for commands made by this Collector's Cmd
        // are kept.
        connect(pManager, &ServoManageCtl::sigSendParamsWin, this,
            [this](void* pWidget, STU_PARAM_CTL&, QByteArray& baData) {
                if (pWidget == this)
                    listReplies.append(baData);
            });
        connect(pManager, &ServoManageCtl::sigSendServoErr, this,
            [this](bool b) { listReports.append(b); });
    }
    // WIN_PARAMS makes the manager route the reply through sigSendParamsWin.
    STU_SERVO_CMD Cmd()
    {
        STU_SERVO_CMD cmd;
        cmd.nWinType = WIN_PARAMS;
        cmd.pWidget = this;
        return cmd;
    }
};

QByteArray ReadData(const QByteArray& baReply)
{
    // Accepts only a function 3 reply with a valid CRC and at least 5 bytes. An exception reply or
    // an empty frame gives an empty result.
    if (baReply.size() < 5 || quint8(baReply.at(1)) != 3 || !CheckCrc16(baReply))
        return {};
    // The byte count at index 2 says how many data bytes follow from index 3; two registers give 4
    // bytes.
    return baReply.mid(3, quint8(baReply.at(2)));
}

int SimCounter(const QString& strOutput, const QString& strName)
{
    // Takes the number before the first occurrence of the name, such as "2 exceptions", or -1 when
    // there is none.
    const QRegularExpression re(QStringLiteral("(\\d+) ") + strName);
    const QRegularExpressionMatch m = re.match(strOutput);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A master of our own making on the drive's port: it writes frames given as raw
// bytes (their CRCs computed apart from the tool's code) and reads raw bytes.
class RawMaster
{
public:
    explicit RawMaster(const QString& strPath)
    {
        // Non-blocking, so Write and Read never hang on the port; O_NOCTTY keeps it from becoming
        // the controlling terminal.
        m_nFd = ::open(QFile::encodeName(strPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_nFd < 0)
            return;
        termios tio {};
        tcgetattr(m_nFd, &tio);
        // Raw mode passes every byte through unchanged, with no line editing or translation.
        cfmakeraw(&tio);
        tcsetattr(m_nFd, TCSANOW, &tio);
        // Drops bytes left over on the port before the first request.
        tcflush(m_nFd, TCIOFLUSH);
    }
    ~RawMaster()
    {
        if (m_nFd >= 0)
            ::close(m_nFd);
    }
    bool IsOpen() const { return m_nFd >= 0; }

    // Writes in one piece and starts the clock of the arrival times.
    void Write(const QByteArray& baData)
    {
        // The clock and the arrival list start anew with each Write, so ArrivalMs always refers to
        // the last request.
        m_clock.start();
        m_listArrivals.clear();
        // Retries on EAGAIN and EINTR until every byte is written, and gives up on any other
        // error.
        for (int nDone = 0; nDone < baData.size();) {
            const ssize_t n = ::write(m_nFd, baData.constData() + nDone, baData.size() - nDone);
            if (n > 0)
                nDone += int(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    }
    // Reads until nBytes have come or nWaitMs have passed.
    QByteArray Read(int nBytes, int nWaitMs)
    {
        QByteArray baIn;
        QElapsedTimer wait;
        wait.start();
        // Can return more than nBytes, since one read takes up to 512 bytes; asking for one byte
        // more than expected catches any surplus.
        while (baIn.size() < nBytes && wait.elapsed() < nWaitMs) {
            pollfd pfd { m_nFd, POLLIN, 0 };
            // Polls in 5 ms slices, so the deadline is checked often even when nothing arrives.
            if (::poll(&pfd, 1, 5) <= 0)
                continue;
            char buf[512];
            const ssize_t n = ::read(m_nFd, buf, sizeof buf);
            if (n > 0) {
                baIn.append(buf, int(n));
                // Each entry is the running byte count and the milliseconds since the Write when
                // that chunk came.
                m_listArrivals.append(qMakePair(baIn.size(), m_clock.nsecsElapsed() / 1e6));
            }
        }
        return baIn;
    }
    // Milliseconds from the last Write until byte nCount (1-based) had come; -1 if it never did.
    double ArrivalMs(int nCount) const
    {
        // The first chunk whose running total reaches nCount holds that byte, so its time is the
        // byte's arrival.
        for (const auto& pair : m_listArrivals)
            if (pair.first >= nCount)
                return pair.second;
        return -1;
    }

private:
    int m_nFd = -1;
    QElapsedTimer m_clock;
    QList<QPair<int, double>> m_listArrivals; // bytes so far, ms after the write
};

QByteArray Hex(const char* szHex)
{
    return QByteArray::fromHex(szHex);
}

} // namespace

class TstDriveSim : public QObject
{
    Q_OBJECT
    ServoManageCtl* m_pManager = nullptr;

    // Opens at 115200 bit/s after choosing MODBUS, and returns false when the simulator cannot
    // start or the port does not open.
    bool Connect(SimProcess& sim, const QStringList& listArgs)
    {
        if (!sim.Start(listArgs)) {
            qWarning() << sim.Error();
            return false;
        }
        m_pManager->SetCommMode(QStringLiteral("MODBUS"));
        return m_pManager->OpenServo(sim.PortPath(), 115200, 0);
    }
    void Disconnect()
    {
        m_pManager->CloseServo();
        QTest::qWait(50);
    }

private slots:
    // The manager is a singleton shared by all tests, so each test disconnects before the next one
    // connects.
    void initTestCase() { m_pManager = ServoManageCtl::GetInstance(); }

    void readsDefaultsAndWritesReadBack()
    {
        // A non-zero default keeps a read that comes back as zero from passing.
        const Param p16 = FindParam([](const Param& p) {
            return (p.strType == QLatin1String("U16") || p.strType == QLatin1String("I16"))
                && p.nDef != 0;
        });
        const Param p32 = FindParam(
            [](const Param& p) { return p.strType.contains(QLatin1String("32")) && p.nDef != 0; });
        QVERIFY(!p16.strAddr.isEmpty());
        QVERIFY(!p32.strAddr.isEmpty());

        SimProcess sim;
        QVERIFY(Connect(sim, {}));
        Collector col(m_pManager);
        m_pManager->AddServoCmd(col.Cmd(), p16.strAddr, 1, FUNC_READ);
        m_pManager->AddServoCmd(col.Cmd(), p32.strAddr, 2, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), 2, 3000);
        const QByteArray ba16 = ReadData(col.listReplies.at(0));
        QCOMPARE(ba16.size(), 2);
        // I16 is sign-extended, U16 is not: the bytes ff 9c give -100 as I16 and 65436 as U16.
        const qint64 n16 = p16.strType == QLatin1String("I16")
            ? qint64(qint16((quint8(ba16.at(0)) << 8) | quint8(ba16.at(1))))
            : qint64((quint8(ba16.at(0)) << 8) | quint8(ba16.at(1)));
        QCOMPARE(n16, p16.nDef);
        const QByteArray ba32 = ReadData(col.listReplies.at(1));
        QCOMPARE(ba32.size(), 4);
        QCOMPARE(qint64(BytesToInt32(ba32)), p32.nDef);

        // Writes with functions 6 and 16 are read back.
        col.listReplies.clear();
        // The four commands are answered in queue order, so replies 2 and 3 are the read-backs of
        // the two writes.
        m_pManager->AddServoCmd(col.Cmd(), p16.strAddr, 123, FUNC_WRITE_ONE);
        m_pManager->AddServoCmd(col.Cmd(), p32.strAddr, -123456, FUNC_WRITE_TWO);
        m_pManager->AddServoCmd(col.Cmd(), p16.strAddr, 1, FUNC_READ);
        m_pManager->AddServoCmd(col.Cmd(), p32.strAddr, 2, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), 4, 3000);
        // A function 6 write is answered with an echo of the request frame.
        QCOMPARE(col.listReplies.at(0), BuildModbusFrame(6, p16.strAddr, 123)); // the echo
        // 123 is 0x007b.
        QCOMPARE(ReadData(col.listReplies.at(2)), QByteArray::fromHex("007b"));
        QCOMPARE(BytesToInt32(ReadData(col.listReplies.at(3))), qint32(-123456));
        Disconnect();
    }

    // An unknown register, and one refused with --exception, are answered with
    // exception 02; the request ends with it and the link stays good.
    void refusedRegistersAnswerWithException()
    {
        SimProcess sim;
        QVERIFY(Connect(sim, { QStringLiteral("--exception"), QStringLiteral("2001H") }));
        Collector col(m_pManager);
        QElapsedTimer clock;
        clock.start();
        // FF00 is a register the drive does not know; 2001 is refused by the --exception option.
        m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("FF00"), 1, FUNC_READ);
        m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("2001"), 1, FUNC_READ);
        m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("2001"), 5, FUNC_WRITE_ONE);
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), 3, 3000);
        // All three were answered within 400 ms, so the exception replies ended the requests
        // instead of letting them time out.
        QVERIFY2(clock.elapsed() < 400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(col.listReplies.at(0).toHex(), Hex("018302c0f1").toHex());
        QCOMPARE(col.listReplies.at(1).toHex(), Hex("018302c0f1").toHex());
        QCOMPARE(col.listReplies.at(2).toHex(), Hex("018602c3a1").toHex());
        // An exception is a valid answer, so it is not reported as a link failure.
        QVERIFY(!col.listReports.contains(false));
        Disconnect();
        sim.Stop();
        QCOMPARE(SimCounter(sim.Output(), QStringLiteral("exceptions")), 2);
    }

    void splitRepliesArriveWhole()
    {
        SimProcess sim;
        QVERIFY(Connect(
            sim, { QStringLiteral("--split"), QStringLiteral("--seed"), QStringLiteral("7") }));
        Collector col(m_pManager);
        const int nReads = 12;
        for (int i = 0; i < nReads; ++i)
            m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("2001"), 2, FUNC_READ);
        // All replies have to arrive even though the simulator sends them in pieces.
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), nReads, 10000);
        // Each is one whole two-register reply, so the manager joined the pieces.
        for (const QByteArray& ba : qAsConst(col.listReplies))
            QCOMPARE(ReadData(ba).size(), 4);
        QVERIFY(!col.listReports.contains(false));
        Disconnect();
    }

    // A capture of two channels (16- and 32-bit) streams frames that the tool's own
    // reassembly and decoding turn into the simulator's signals, sample after sample.
    void captureStreamDecodesToSignals()
    {
        SimProcess sim;
        QVERIFY(Connect(sim, { QStringLiteral("--still") }));
        QList<QByteArray> listChunks;
        QList<int> listTags;
        int nPage = 0;
        // &nPage serves only as a distinct pWidget value, so only this test's scope commands are
        // seen here.
        auto conn = connect(m_pManager, &ServoManageCtl::sigSendOscillWin, this,
            [&](void* pWidget, STU_OSCILL_CTL& stu, QByteArray& baData) {
                if (pWidget != &nPage)
                    return;
                listTags.append(stu.nTag);
                // Tag 6 is the command that starts the capture, so the streamed data arrives under
                // it.
                if (stu.nTag == 6)
                    listChunks.append(baData);
            });
        auto write = [&](const QString& strAddr, int nValue, int nTag) {
            STU_SERVO_CMD cmd;
            cmd.nWinType = WIN_OSCILL;
            cmd.pWidget = &nPage;
            cmd.stuOscill.nTag = nTag;
            m_pManager->AddServoCmd(cmd, strAddr, nValue, FUNC_WRITE_ONE);
        };
        // Channel 1: 速度反馈 (6041, I16, list index 1); channel 2: 位置反馈 (6052, I32, index 10).
        write(QStringLiteral("6000"), 0x0D, 0);
        write(QStringLiteral("6001"), 20, 1);
        write(QStringLiteral("6002"), 0x6041, 2);
        write(QStringLiteral("6003"), 0x6052, 3);
        // The four set-up writes have to be acknowledged before the capture starts.
        QTRY_COMPARE_WITH_TIMEOUT(listTags.size(), 4, 3000);
        write(QStringLiteral("6006"), 1, 6);
        // Streaming stays on for 1.2 s, then the capture is stopped with tag 7, and the test waits
        // for that reply.
        m_pManager->SetStreamMode(true);
        QTest::qWait(1200);
        m_pManager->SetStreamMode(false);
        write(QStringLiteral("6006"), 0, 7);
        QTRY_VERIFY_WITH_TIMEOUT(listTags.contains(7), 3000);
        disconnect(conn);
        Disconnect();

        // The two enabled channels match the capture: channel 1 has 2 bytes as I16, channel 2 has
        // 4 bytes as I32.
        ScopeChannels aChannels;
        aChannels[0] = { true, 2, 1.0, QStringLiteral("I16") };
        aChannels[1] = { true, 4, 1.0, QStringLiteral("I32") };
        aChannels[2] = { false, 2, 0.0, QStringLiteral("I16") };
        aChannels[3] = { false, 2, 0.0, QStringLiteral("I16") };
        ScopeFrameAssembler assembler;
        QList<QByteArray> listPayloads;
        for (const QByteArray& ba : qAsConst(listChunks))
            assembler.Feed(ba, 6, listPayloads);
        QVERIFY2(listPayloads.size() > 200, qPrintable(QString::number(listPayloads.size())));
        // The stream starts at sample 0; every set that made it decodes to the signal.
        qint64 nSample = 0;
        int nMatched = 0;
        for (const QByteArray& baPayload : qAsConst(listPayloads)) {
            const ScopeSampleList list = DecodeSerialSampleFrame(baPayload, aChannels);
            QCOMPARE(list.size(), 2);
            // Find this set's sample number: the next one whose values match.
            bool bFound = false;
            // Sets may be lost, so up to 50 sample numbers ahead are tried. Each match moves the
            // search past the matched sample.
            for (qint64 n = nSample; n < nSample + 50 && !bFound; ++n) {
                // Both channels have to be within 1 of the simulator's signal for the same sample
                // number.
                if (qAbs(list.at(0).dbValue - SimSignalValue(1, false, true, n)) <= 1
                    && qAbs(list.at(1).dbValue - SimSignalValue(10, true, true, n)) <= 1) {
                    nSample = n + 1;
                    bFound = true;
                }
            }
            QVERIFY2(bFound, qPrintable(QStringLiteral("set %1 is off the signal").arg(nMatched)));
            ++nMatched;
        }
    }

    void droppedRepliesTimeOutOneEach()
    {
        SimProcess sim;
        QVERIFY(Connect(sim,
            { QStringLiteral("--drop"), QStringLiteral("0.3"), QStringLiteral("--seed"),
                QStringLiteral("3") }));
        Collector col(m_pManager);
        // With a drop rate of 0.3, some of the 20 reads go unanswered.
        const int nReads = 20;
        for (int i = 0; i < nReads; ++i)
            m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("2001"), 1, FUNC_READ);
        // Each read yields exactly one routed reply, empty when dropped, so all 20 arrive.
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), nReads, 20000);
        int nEmpty = 0;
        for (const QByteArray& ba : qAsConst(col.listReplies)) {
            if (ba.isEmpty())
                ++nEmpty;
            else
                QCOMPARE(ReadData(ba).size(), 2);
        }
        Disconnect();
        sim.Stop();
        // The empty replies equal the simulator's count of dropped requests, and the check that it
        // is above zero shows drops did occur.
        QCOMPARE(nEmpty, SimCounter(sim.Output(), QStringLiteral("dropped")));
        QVERIFY(nEmpty > 0);
        // Each drop gives exactly one false link report.
        QCOMPARE(col.listReports.count(false), nEmpty);
    }

    // Raw frames from a master that is not the tool; an empty reply means none may come.
    void answersAsAModbusRtuSlave_data()
    {
        QTest::addColumn<QStringList>("listArgs");
        QTest::addColumn<QByteArray>("baRequest");
        QTest::addColumn<QByteArray>("baReply");

        const QStringList none;
        const QStringList exc { QStringLiteral("--exception"), QStringLiteral("2005H") };
        // A 124-register write: the header, 248 zero data bytes (two per register) and the CRC.
        QByteArray baWrite124 = Hex("01102001007CF8") + QByteArray(248, '\0') + Hex("9a50");
        QTest::newRow("unsupported function, 7 bytes")
            << none << Hex("012b0e01007077") << Hex("01ab019ef0");
        QTest::newRow("unsupported function, 4 bytes")
            << none << Hex("0111c02c") << Hex("0191018c50");
        QTest::newRow("read of 0 registers")
            << none << Hex("0103200100001fca") << Hex("0183030131");
        QTest::newRow("read of 126 registers")
            << none << Hex("01032001007e9fea") << Hex("0183030131");
        QTest::newRow("write of 124 registers") << none << baWrite124 << Hex("0190030c01");
        QTest::newRow("write byte count not twice the quantity")
            << none << Hex("01102001000203000000875e") << Hex("0190030c01");
        // An empty expected reply means no byte may come within the 300 ms.
        QTest::newRow("bad CRC") << none << Hex("010320010001de0b") << QByteArray();
        QTest::newRow("other slave") << none << Hex("020320010001de39") << QByteArray();
        QTest::newRow("broadcast read") << none << Hex("000320010001dfdb") << QByteArray();
        QTest::newRow("broadcast, unsupported function")
            << none << Hex("00112b3d8f") << QByteArray();
        QTest::newRow("read short of its length") << none << Hex("010320010019de") << QByteArray();
        QTest::newRow("--exception, read") << exc << Hex("0103200500019fcb") << Hex("018302c0f1");
        QTest::newRow("--exception, write 6")
            << exc << Hex("01062005000153cb") << Hex("018602c3a1");
        QTest::newRow("--exception, write 16 across it")
            << exc << Hex("0110200400020400010002bb9c") << Hex("019002cdc1");
        QTest::newRow("--exception, next register")
            << exc << Hex("010320010001de0a") << Hex("0103020000b844");
        QTest::newRow("--echo: copy, then reply")
            << QStringList { QStringLiteral("--echo") } << Hex("010320010001de0a")
            << Hex("010320010001de0a0103020000b844");
        QTest::newRow("--echo: broadcast, copy only")
            << QStringList { QStringLiteral("--echo") } << Hex("0006200100051218")
            << Hex("0006200100051218");
        QTest::newRow("--echo: other slave, copy only")
            << QStringList { QStringLiteral("--echo") } << Hex("020320010001de39")
            << Hex("020320010001de39");
    }
    void answersAsAModbusRtuSlave()
    {
        QFETCH(QStringList, listArgs);
        QFETCH(QByteArray, baRequest);
        QFETCH(QByteArray, baReply);
        SimProcess sim;
        // --still is added to every row's options.
        QVERIFY2(sim.Start(listArgs << QStringLiteral("--still")), qPrintable(sim.Error()));
        RawMaster master(sim.PortPath());
        QVERIFY(master.IsOpen());
        // One byte more than expected is requested, so any extra byte makes the compare fail.
        master.Write(baRequest);
        // Whatever comes within 300 ms, and not a byte more.
        QCOMPARE(master.Read(baReply.size() + 1, 300).toHex(), baReply.toHex());
    }

    void broadcastWritesAreCarriedOutSilently()
    {
        SimProcess sim;
        QVERIFY2(sim.Start({ QStringLiteral("--still") }), qPrintable(sim.Error()));
        RawMaster master(sim.PortPath());
        QVERIFY(master.IsOpen());
        // No reply comes to a broadcast, but the following read shows the value was written.
        master.Write(Hex("0006200100051218")); // 2001 = 5
        QCOMPARE(master.Read(1, 200), QByteArray());
        master.Write(Hex("010320010001de0a"));
        QCOMPARE(master.Read(7, 1000).toHex(), Hex("01030200057847").toHex());
        master.Write(Hex("00102001000204000600018e9f")); // 2001 = 6, 2002 = 1
        QCOMPARE(master.Read(1, 200), QByteArray());
        master.Write(Hex("0103200100029e0b"));
        QCOMPARE(master.Read(9, 1000).toHex(), Hex("01030400060001dbf2").toHex());
        sim.Stop();
        // Only the two addressed reads count as requests; the two broadcasts are counted apart.
        QCOMPARE(SimCounter(sim.Output(), QStringLiteral("broadcasts")), 2);
        QCOMPARE(SimCounter(sim.Output(), QStringLiteral("requests")), 2);
    }

    // A request whose pieces follow each other closely is one request; a silence of
    // 3.5 characters inside it breaks it, and the drive answers the next whole one.
    void requestEndsAtTheSilence()
    {
        SimProcess sim;
        QVERIFY2(sim.Start({ QStringLiteral("--still") }), qPrintable(sim.Error()));
        RawMaster master(sim.PortPath());
        QVERIFY(master.IsOpen());
        const QByteArray baRead = Hex("010320010001de0a");
        const QByteArray baReply = Hex("0103020000b844");
        // Every cut point from 1 to 7 bytes: two writes in quick succession still form one request
        // and get one reply.
        for (int nCut = 1; nCut < baRead.size(); ++nCut) {
            master.Write(baRead.left(nCut));
            master.Write(baRead.mid(nCut));
            QCOMPARE(master.Read(baReply.size(), 1000).toHex(), baReply.toHex());
        }
        master.Write(baRead.left(3));
        // A 30 ms pause is long enough to count as the silence, so the read is split into two
        // pieces and neither is answered.
        QTest::qWait(30);
        master.Write(baRead.mid(3));
        QCOMPARE(master.Read(1, 200), QByteArray());
        // An unsupported function is answered only once its frame has ended.
        master.Write(Hex("012b0e0100"));
        QTest::qWait(30);
        master.Write(Hex("7077"));
        QCOMPARE(master.Read(1, 200), QByteArray()); // two pieces, neither a frame
        // A whole read is answered afterwards, so the broken pieces leave nothing behind that
        // spoils the next frame.
        master.Write(baRead);
        QCOMPARE(master.Read(baReply.size(), 1000).toHex(), baReply.toHex());
    }

    // At 9600 bit/s: the echo arrives as the request's last byte would have crossed
    // the line (8 bytes, 8.33 ms), the reply's last byte no earlier than request,
    // silence (3.5 characters, 3.65 ms) and reply (7 bytes, 7.29 ms) allow.
    void pacedReplyLeavesTheSilence()
    {
        SimProcess sim;
        QVERIFY2(sim.Start({ QStringLiteral("--still"), QStringLiteral("--pace"),
                     QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--echo") }),
            qPrintable(sim.Error()));
        RawMaster master(sim.PortPath());
        QVERIFY(master.IsOpen());
        const QByteArray baRead = Hex("010320010001de0a");
        // Each round reads 15 bytes: the 8-byte echo, then the 7-byte reply.
        for (int i = 0; i < 5; ++i) {
            master.Write(baRead);
            QCOMPARE(master.Read(15, 1000).toHex(), (baRead + Hex("0103020000b844")).toHex());
            QVERIFY2(master.ArrivalMs(8) >= 8.3, qPrintable(QString::number(master.ArrivalMs(8))));
            // The first reply byte is byte 9: 8.33 ms of request, 3.64 ms of silence (just under
            // 3.5 × 1.0417), then one character of 1.04 ms.
            QVERIFY2(master.ArrivalMs(9) >= 8.33 + 3.64 + 1.04,
                qPrintable(QString::number(master.ArrivalMs(9))));
            // 19.26 is about 8.33 + 3.65 + 7.29, the request, the silence and the 7 reply bytes.
            QVERIFY2(
                master.ArrivalMs(15) >= 19.26, qPrintable(QString::number(master.ArrivalMs(15))));
        }
        // An unsupported function: its frame ends at the silence, then the exception.
        master.Write(Hex("012b0e01007077"));
        QCOMPARE(master.Read(12, 1000).toHex(), Hex("012b0e0100707701ab019ef0").toHex());
        // 7 echoed and 5 exception bytes at 10 bits each give 12 × 10 / 9.6 = 12.5 ms, plus 3.64
        // ms of silence, so at least 16.14 ms.
        QVERIFY(master.ArrivalMs(12) >= (7 + 5) * 10 / 9.6 + 3.64);
    }

    void lateAndJitteredReplies()
    {
        SimProcess sim;
        QVERIFY2(sim.Start({ QStringLiteral("--still"), QStringLiteral("--jitter"),
                     QStringLiteral("20-40"), QStringLiteral("--late-every"), QStringLiteral("3"),
                     QStringLiteral("--late-ms"), QStringLiteral("450"), QStringLiteral("--seed"),
                     QStringLiteral("9") }),
            qPrintable(sim.Error()));
        RawMaster master(sim.PortPath());
        QVERIFY(master.IsOpen());
        for (int i = 1; i <= 6; ++i) {
            master.Write(Hex("010320010001de0a"));
            QCOMPARE(master.Read(7, 2000).toHex(), Hex("0103020000b844").toHex());
            const double dMs = master.ArrivalMs(7);
            // The jitter range 20-40 puts every reply at least 20 ms after the request.
            QVERIFY2(dMs >= 20, qPrintable(QString::number(dMs)));
            // Every third reply is late: 470 is the 450 ms delay plus the smallest 20 ms jitter.
            if (i % 3 == 0)
                QVERIFY2(dMs >= 470, qPrintable(QString::number(dMs)));
            else
                QVERIFY2(dMs < 400, qPrintable(QString::number(dMs))); // well short of late
        }
        sim.Stop();
        // Two of the six replies, the third and the sixth, were late, and all six were answered.
        QCOMPARE(SimCounter(sim.Output(), QStringLiteral("late")), 2);
        QCOMPARE(SimCounter(sim.Output(), QStringLiteral("replies")), 6);
    }
};

QTEST_GUILESS_MAIN(TstDriveSim)
#include "tst_drivesim.moc"
