// The binding to the adapter maker's library, against a stand-in library built
// with the tests that reads and writes the records strictly by byte offset.
#include "canadapter.h"
#include "canadaptercontrolcan.h"
#include "servocanbus.h"

#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

class TestCanControlCan : public QObject
{
    Q_OBJECT

    QLibrary m_lib { QStringLiteral(FAKE_CONTROLCAN_PATH) };
    // Fake_ entry points resolved in initTestCase; every test relies on all of them being
    // non-null.
    void (*m_pReset)() = nullptr;
    void (*m_pSet)(const char*, quint32) = nullptr;
    quint32 (*m_pGet)(const char*) = nullptr;
    void (*m_pSetSerial)(quint32, const char*) = nullptr;
    void (*m_pQueueRx)(quint32, quint32, quint32, const unsigned char*) = nullptr;
    void (*m_pGetTxData)(unsigned char*) = nullptr;
    const char* (*m_pCallLog)() = nullptr;
    void (*m_pClearCallLog)() = nullptr;

    quint32 Get(const char* pszKey) { return m_pGet(pszKey); }
    QString CallLog() { return QString::fromLatin1(m_pCallLog()); }

    // A link over the stand-in library (the adapter kept in m_pAdapter).
    CanAdapterControlCan* m_pAdapter = nullptr;
    // Returns null when the adapter cannot load the library, leaving m_pAdapter at its previous
    // value. Otherwise m_pAdapter points into the returned link and is valid only while that link
    // lives.
    std::unique_ptr<ServoCanbus> MakeLink()
    {
        auto pLink = std::make_unique<ServoCanbus>();
        auto pAdapter
            = std::make_unique<CanAdapterControlCan>(QStringLiteral(FAKE_CONTROLCAN_PATH));
        if (!pAdapter->Load())
            return nullptr;
        m_pAdapter = pAdapter.get();
        pLink->SetAdapter(std::move(pAdapter));
        return pLink;
    }
    // ... opened on adapter 1 at 500 kbit/s.
    std::unique_ptr<ServoCanbus> OpenLink()
    {
        auto pLink = MakeLink();
        if (!pLink || !pLink->OpenCan(1, 500))
            return nullptr;
        return pLink;
    }

private slots:
    void initTestCase()
    {
        // The adapter later loads the same path, and the dynamic loader maps a single copy, so the
        // Fake_ calls read the state the adapter's VCI_ calls leave.
        QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
        m_pReset = reinterpret_cast<decltype(m_pReset)>(m_lib.resolve("Fake_Reset"));
        m_pSet = reinterpret_cast<decltype(m_pSet)>(m_lib.resolve("Fake_Set"));
        m_pGet = reinterpret_cast<decltype(m_pGet)>(m_lib.resolve("Fake_Get"));
        m_pSetSerial = reinterpret_cast<decltype(m_pSetSerial)>(m_lib.resolve("Fake_SetSerial"));
        m_pQueueRx = reinterpret_cast<decltype(m_pQueueRx)>(m_lib.resolve("Fake_QueueRx"));
        m_pGetTxData = reinterpret_cast<decltype(m_pGetTxData)>(m_lib.resolve("Fake_GetTxData"));
        m_pCallLog = reinterpret_cast<decltype(m_pCallLog)>(m_lib.resolve("Fake_CallLog"));
        m_pClearCallLog
            = reinterpret_cast<decltype(m_pClearCallLog)>(m_lib.resolve("Fake_ClearCallLog"));
        QVERIFY(m_pReset && m_pSet && m_pGet && m_pSetSerial && m_pQueueRx && m_pGetTxData
            && m_pCallLog && m_pClearCallLog);
    }

    // Every test starts with default results and empty counts, log and queue.
    void init() { m_pReset(); }

    void loadFailures()
    {
        CanAdapterControlCan missing(QStringLiteral("/nonexistent/libcontrolcan.so"));
        QVERIFY(!missing.Load());
        // A missing file yields a load error that later calls repeat; Open, FindAdapters and Poll
        // must all return quietly without a library.
        QVERIFY(!missing.LoadError().isEmpty());
        QVERIFY(!missing.Open(0, STU_CAN_INIT_CONFIG()));
        QVERIFY(missing.ErrorString().contains(missing.LoadError()));
        QVERIFY(missing.FindAdapters(5).isEmpty());
        missing.Poll();

        // A library without the VCI_ calls is refused as a whole.
        CanAdapterControlCan wrong(QStringLiteral("libm.so.6"));
        // libm loads but has no VCI_ symbols, and the error names them.
        QVERIFY(!wrong.Load());
        QVERIFY(wrong.LoadError().contains(QStringLiteral("VCI_")));
    }

    void defaultPicksLibraryWhenItLoads()
    {
        QTemporaryDir dir;
        QFile ini(dir.filePath(QStringLiteral("sysConfig.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Can]\nLibrary=" FAKE_CONTROLCAN_PATH "\n");
        ini.close();
        const auto pAdapter = CreateCanAdapter(ReadCanSettings(ini.fileName()));
        QCOMPARE(pAdapter->Name(), QStringLiteral("controlcan"));
    }

    void openHandsOverInitRecord()
    {
        auto pLink = OpenLink();
        QVERIFY(pLink);
        // Receive is kept out of the log, so polling by the open adapter does not change this
        // order.
        QCOMPARE(CallLog(), QStringLiteral("OpenDevice,ClearBuffer,InitCAN,StartCAN"));
        QCOMPARE(Get("open_calls"), 1u);
        QCOMPARE(Get("reserved"), 0u);
        QCOMPARE(Get("clear_calls"), 1u);
        QCOMPARE(Get("init_calls"), 1u);
        QCOMPARE(Get("start_calls"), 1u);
        // Device type 4, adapter 1 as passed to OpenCan, and channel 0.
        QCOMPARE(Get("dev_type"), 4u);
        QCOMPARE(Get("dev_index"), 1u);
        QCOMPARE(Get("can_index"), 0u);
        QCOMPARE(Get("init_acc_code"), 0u);
        // Acceptance code 0 with an all-ones mask; the timing bytes below are the ones for 500.
        QCOMPARE(Get("init_acc_mask"), 0xFFFFFFFFu);
        QCOMPARE(Get("init_reserved"), 0u);
        QCOMPARE(Get("init_filter"), 0u);
        QCOMPARE(Get("init_timing0"), 0x00u);
        QCOMPARE(Get("init_timing1"), 0x1Cu);
        QCOMPARE(Get("init_mode"), 0u);

        // Opening a link that is already open does not call OpenDevice again.
        QVERIFY(pLink->OpenCan(1, 33));
        QCOMPARE(Get("open_calls"), 1u);

        QVERIFY(pLink->CloseCan());
        QCOMPARE(Get("reset_calls"), 1u);
        QCOMPARE(Get("close_calls"), 1u);
        // After a reset and close, opening at 33 hands over different timing bytes.
        QVERIFY(pLink->OpenCan(1, 33));
        QCOMPARE(Get("init_timing0"), 0x09u);
        QCOMPARE(Get("init_timing1"), 0x6Fu);
    }

    // A failing step ends the open; from a successful VCI_OpenDevice on the
    // adapter counts as open, so that the close releases it.
    void openFailures_data()
    {
        QTest::addColumn<QString>("strFailing");
        QTest::addColumn<bool>("bOpenAfter");
        QTest::addColumn<QString>("strCalls");
        // Each row makes one step return 0; the log shows the calls up to and including that step.
        QTest::newRow("OpenDevice") << "open_result" << false << "OpenDevice";
        QTest::newRow("ClearBuffer") << "clear_result" << true << "OpenDevice,ClearBuffer";
        QTest::newRow("InitCAN") << "init_result" << true << "OpenDevice,ClearBuffer,InitCAN";
        QTest::newRow("StartCAN") << "start_result" << true
                                  << "OpenDevice,ClearBuffer,InitCAN,StartCAN";
    }
    void openFailures()
    {
        QFETCH(QString, strFailing);
        QFETCH(bool, bOpenAfter);
        QFETCH(QString, strCalls);
        m_pSet(strFailing.toLatin1().constData(), 0);
        auto pLink = MakeLink();
        QVERIFY(pLink);
        QVERIFY(!pLink->OpenCan(0, 500));
        QCOMPARE(CallLog(), strCalls);
        QCOMPARE(pLink->IsCanOpen(), bOpenAfter);
        // The error names the failing step, which is the last name in the log.
        QVERIFY(pLink->LastError().contains(strCalls.split(',').last()));
        m_pClearCallLog();
        // Close reaches the library only when OpenDevice had succeeded, and then it reports
        // success.
        QCOMPARE(pLink->CloseCan(), bOpenAfter);
        QCOMPARE(CallLog(), bOpenAfter ? QStringLiteral("ResetCAN,CloseDevice") : QString());
        QVERIFY(!pLink->IsCanOpen());
    }

    void closeRefusedStaysOpen()
    {
        auto pLink = OpenLink();
        QVERIFY(pLink);
        m_pClearCallLog();
        // CloseDevice refusing leaves the link open, even though ResetCAN was still called; a
        // second close that succeeds closes it.
        m_pSet("close_result", 0);
        QVERIFY(!pLink->CloseCan());
        QVERIFY(pLink->IsCanOpen());
        QCOMPARE(CallLog(), QStringLiteral("ResetCAN,CloseDevice"));
        m_pSet("close_result", 1);
        QVERIFY(pLink->CloseCan());
        QVERIFY(!pLink->IsCanOpen());
    }

    void sendHandsOverFrameRecord()
    {
        auto pLink = OpenLink();
        QVERIFY(pLink);
        // Identifier 0x008 fits in 11 bits, so the record is a standard data frame of 8 bytes,
        // with the time and reserved fields zero.
        QVERIFY(pLink->SendFrame(QCanBusFrame(0x008, QByteArray::fromHex("0110200156780000"))));
        QCOMPARE(Get("transmit_calls"), 1u);
        QCOMPARE(Get("tx_count"), 1u);
        QCOMPARE(Get("tx_id"), 0x008u);
        QCOMPARE(Get("tx_time_stamp"), 0u);
        QCOMPARE(Get("tx_time_flag"), 0u);
        QCOMPARE(Get("tx_send_type"), 0u);
        QCOMPARE(Get("tx_remote"), 0u);
        QCOMPARE(Get("tx_extern"), 0u);
        QCOMPARE(Get("tx_len"), 8u);
        QCOMPARE(Get("tx_reserved"), 0u);
        unsigned char abData[8];
        m_pGetTxData(abData);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(abData), 8),
            QByteArray::fromHex("0110200156780000"));

        // 0x1ABCDEF is above 0x7FF, so the extended flag is set.
        QVERIFY(pLink->SendFrame(QCanBusFrame(0x1ABCDEF, QByteArray::fromHex("0102"))));
        QCOMPARE(Get("tx_id"), 0x1ABCDEFu);
        QCOMPARE(Get("tx_extern"), 1u);
        QCOMPARE(Get("tx_len"), 2u);

        // An error frame goes out with identifier 0.
        QCanBusFrame errorFrame(0x009, QByteArray::fromHex("01"));
        errorFrame.setFrameType(QCanBusFrame::ErrorFrame);
        QVERIFY(pLink->SendFrame(errorFrame));
        QCOMPARE(Get("tx_id"), 0u);
        QCOMPARE(Get("tx_len"), 1u);

        // No frame sent is a failure; a closed adapter does not reach the library.
        m_pSet("transmit_result", 0);
        QVERIFY(!pLink->SendFrame(QCanBusFrame(0x008, QByteArray(8, '\0'))));
        QVERIFY(pLink->CloseCan());
        QVERIFY(!pLink->SendFrame(QCanBusFrame(0x008, QByteArray(8, '\0'))));
        // Three successful sends and the one with a scripted 0 result reached the library; the
        // send after close did not.
        QCOMPARE(Get("transmit_calls"), 4u);
    }

    void pollReadsRecords()
    {
        auto pLink = OpenLink();
        QVERIFY(pLink);
        QList<QCanBusFrame> frames;
        connect(pLink.get(), &ServoCanbus::sigReceiveData_ByCan, this,
            [&frames](const QCanBusFrame& frame) { frames.append(frame); });
        const unsigned char abReply[8] = { 0x01, 0x03, 0x04, 0x00, 0x00, 0x01, 0x2C, 0x00 };
        const unsigned char abSample[8] = { 0x11, 0x22, 0x33, 0, 0, 0, 0, 0 };
        // Five records in one queue; a single Poll must turn all of them into frames, in order.
        m_pQueueRx(0x009, 0, 8, abReply);
        m_pQueueRx(0x013, 1, 3, abSample); // the extended flag is not used
        m_pQueueRx(0x009, 0, 15, abReply); // a length beyond 8 is cut
        m_pQueueRx(0x800, 0, 1, abSample); // above 0x7FF: extended
        m_pQueueRx(0x20000000, 0, 1, abSample); // beyond 29 bits: an invalid frame
        m_pAdapter->Poll();
        // The adapter asks for up to 2000 frames without waiting.
        QCOMPARE(Get("rx_capacity"), 2000u);
        QCOMPARE(Get("rx_wait"), 0u);
        QCOMPARE(frames.size(), 5);
        QCOMPARE(frames.at(0).frameType(), QCanBusFrame::DataFrame);
        QVERIFY(frames.at(3).hasExtendedFrameFormat());
        QVERIFY(!frames.at(4).isValid());
        QCOMPARE(frames.at(0).frameId(), 0x009u);
        QCOMPARE(frames.at(0).payload(), QByteArray::fromHex("0103040000012c00"));
        QCOMPARE(frames.at(1).frameId(), 0x013u);
        QCOMPARE(frames.at(1).payload(), QByteArray::fromHex("112233"));
        QVERIFY(!frames.at(1).hasExtendedFrameFormat());
        QCOMPARE(frames.at(2).payload().size(), 8);

        // Results that are not a frame count never reach the buffer's frames.
        frames.clear();
        // Neither 0 nor any value above the 2000 capacity is taken as a frame count, and the
        // override leaves the buffer untouched.
        for (quint32 nResult : { 0xFFFFFFFFu, 2001u, 0x7FFFFFFFu, 0u }) {
            m_pSet("rx_result", nResult);
            m_pAdapter->Poll();
        }
        QVERIFY(frames.isEmpty());
    }

    // While open the adapter polls by itself, every 30 ms.
    void pollsWhileOpen()
    {
        auto pLink = OpenLink();
        QVERIFY(pLink);
        int nFrames = 0;
        connect(pLink.get(), &ServoCanbus::sigReceiveData_ByCan, this, [&] { ++nFrames; });
        const unsigned char abReply[8] = { 0x01, 0x03, 0x02, 0x00, 0x01, 0, 0, 0 };
        m_pQueueRx(0x009, 0, 8, abReply);
        // No Poll is called here; the adapter's own timer picks the frame up.
        QTRY_COMPARE_WITH_TIMEOUT(nFrames, 1, 1000);
        QVERIFY(pLink->CloseCan());
        const quint32 nPolls = Get("receive_calls");
        // Over 100 ms, more than three 30 ms periods, no further Receive may happen after close.
        QTest::qWait(100);
        QCOMPARE(Get("receive_calls"), nPolls);
    }

    void nestedPollDoesNotReorderFrames()
    {
        // A receiver that runs an event loop lets the poll timer fire inside the poll.
        auto pLink = OpenLink();
        QVERIFY(pLink);
        const unsigned char abA[8] = { 'A' }, abB[8] = { 'B' }, abC[8] = { 'C' };
        m_pQueueRx(0x009, 0, 8, abA);
        m_pQueueRx(0x009, 0, 8, abB);
        QList<char> order;
        connect(
            pLink.get(), &ServoCanbus::sigReceiveData_ByCan, this, [&](const QCanBusFrame& frame) {
                order << frame.payload().at(0);
                // Only the first delivered frame queues C and polls again from inside the handler.
                if (order.size() == 1) {
                    m_pQueueRx(0x009, 0, 8, abC);
                    m_pAdapter->Poll();
                }
            });
        m_pAdapter->Poll();
        m_pAdapter->Poll();
        // C, fetched by the nested poll, must still come after B, which was fetched before it.
        QCOMPARE(order, QList<char>({ 'A', 'B', 'C' }));
    }

    void countAdaptersFromRecords_data()
    {
        // The stand-in fills the bytes around each serial number with 'X', so a
        // serial number read from the wrong place or longer than 20 is counted wrongly.
        QTest::addColumn<QList<QByteArray>>("serials");
        QTest::addColumn<int>("nCount");
        QTest::newRow("none") << QList<QByteArray>() << 0;
        QTest::newRow("two good") << QList<QByteArray>({ "31F0001234", "ABCDEFGHIJKLMNOPQRST" })
                                  << 2;
        // A blank record and serial numbers of question marks are not counted.
        QTest::newRow("blank and ?")
            << QList<QByteArray>({ QByteArray(20, '\0'), QByteArray(20, '?'), "??\0?" }) << 0;
        // Seven boards are filled, but no more than five are counted.
        QTest::newRow("seven, room for five")
            << QList<QByteArray>({ "A", "B", "C", "D", "E", "F", "G" }) << 5;
        // With room for five, only the five blank records are read, so F and G do not count.
        QTest::newRow("blank ones among many")
            << QList<QByteArray>({ "", "", "", "", "", "F", "G" }) << 0;
    }
    void countAdaptersFromRecords()
    {
        QFETCH(QList<QByteArray>, serials);
        QFETCH(int, nCount);
        for (int i = 0; i < serials.size(); ++i) {
            // Padded or cut to exactly 20 bytes, the length Fake_SetSerial copies.
            QByteArray baSerial = serials.at(i).leftJustified(20, '\0', true);
            m_pSetSerial(quint32(i), baSerial.constData());
        }
        m_pSet("board_count", quint32(serials.size()));
        auto pLink = MakeLink();
        QVERIFY(pLink);
        QCOMPARE(pLink->FindUsbCount(), nCount);
    }
};

QTEST_GUILESS_MAIN(TestCanControlCan)
#include "tst_cancontrolcan.moc"
