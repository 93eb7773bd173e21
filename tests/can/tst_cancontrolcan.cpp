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
    void (*m_pReset)() = nullptr;
    void (*m_pSet)(const char*, quint32) = nullptr;
    quint32 (*m_pGet)(const char*) = nullptr;
    void (*m_pSetSerial)(quint32, const char*) = nullptr;
    void (*m_pQueueRx)(quint32, quint32, quint32, const unsigned char*) = nullptr;
    void (*m_pGetTxData)(unsigned char*) = nullptr;

    quint32 Get(const char* pszKey) { return m_pGet(pszKey); }

    // A link over the stand-in library, opened on adapter 1 at 500 kbit/s.
    std::unique_ptr<ServoCanbus> OpenLink()
    {
        auto pLink = std::make_unique<ServoCanbus>();
        auto pAdapter
            = std::make_unique<CanAdapterControlCan>(QStringLiteral(FAKE_CONTROLCAN_PATH));
        if (!pAdapter->Load())
            return nullptr;
        pLink->SetAdapter(std::move(pAdapter));
        if (!pLink->OpenCan(1, 500))
            return nullptr;
        return pLink;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_lib.load(), qPrintable(m_lib.errorString()));
        m_pReset = reinterpret_cast<decltype(m_pReset)>(m_lib.resolve("Fake_Reset"));
        m_pSet = reinterpret_cast<decltype(m_pSet)>(m_lib.resolve("Fake_Set"));
        m_pGet = reinterpret_cast<decltype(m_pGet)>(m_lib.resolve("Fake_Get"));
        m_pSetSerial = reinterpret_cast<decltype(m_pSetSerial)>(m_lib.resolve("Fake_SetSerial"));
        m_pQueueRx = reinterpret_cast<decltype(m_pQueueRx)>(m_lib.resolve("Fake_QueueRx"));
        m_pGetTxData = reinterpret_cast<decltype(m_pGetTxData)>(m_lib.resolve("Fake_GetTxData"));
        QVERIFY(m_pReset && m_pSet && m_pGet && m_pSetSerial && m_pQueueRx && m_pGetTxData);
    }

    void init() { m_pReset(); }

    void loadFailures()
    {
        CanAdapterControlCan missing(QStringLiteral("/nonexistent/libcontrolcan.so"));
        QVERIFY(!missing.Load());
        QVERIFY(!missing.LoadError().isEmpty());
        QCOMPARE(missing.OpenDevice(4, 0, 0), 0u);
        QCOMPARE(missing.Receive(4, 0, 0, nullptr, 2000, 0), kCanReceiveFailed);

        // A library without the VCI_ calls is refused as a whole.
        CanAdapterControlCan wrong(QStringLiteral("libm.so.6"));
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
        QCOMPARE(Get("open_calls"), 1u);
        QCOMPARE(Get("reserved"), 0u);
        QCOMPARE(Get("clear_calls"), 1u);
        QCOMPARE(Get("init_calls"), 1u);
        QCOMPARE(Get("start_calls"), 1u);
        QCOMPARE(Get("dev_type"), 4u);
        QCOMPARE(Get("dev_index"), 1u);
        QCOMPARE(Get("can_index"), 0u);
        QCOMPARE(Get("init_acc_code"), 0u);
        QCOMPARE(Get("init_acc_mask"), 0xFFFFFFFFu);
        QCOMPARE(Get("init_reserved"), 0u);
        QCOMPARE(Get("init_filter"), 0u);
        QCOMPARE(Get("init_timing0"), 0x00u);
        QCOMPARE(Get("init_timing1"), 0x1Cu);
        QCOMPARE(Get("init_mode"), 0u);

        QVERIFY(pLink->OpenCan(1, 33));
        QCOMPARE(Get("open_calls"), 1u);

        QVERIFY(pLink->CloseCan());
        QCOMPARE(Get("reset_calls"), 1u);
        QCOMPARE(Get("close_calls"), 1u);
        QVERIFY(pLink->OpenCan(1, 33));
        QCOMPARE(Get("init_timing0"), 0x09u);
        QCOMPARE(Get("init_timing1"), 0x6Fu);
    }

    void openRefusedByLibrary()
    {
        m_pSet("open_result", 0);
        ServoCanbus link;
        auto pAdapter
            = std::make_unique<CanAdapterControlCan>(QStringLiteral(FAKE_CONTROLCAN_PATH));
        QVERIFY(pAdapter->Load());
        link.SetAdapter(std::move(pAdapter));
        QVERIFY(!link.OpenCan(0, 500));
        QVERIFY(!link.IsCanOpen());
        QCOMPARE(Get("init_calls"), 0u);
    }

    void sendHandsOverFrameRecord()
    {
        auto pLink = OpenLink();
        QVERIFY(pLink);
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

        QVERIFY(pLink->SendFrame(QCanBusFrame(0x1ABCDEF, QByteArray::fromHex("0102"))));
        QCOMPARE(Get("tx_id"), 0x1ABCDEFu);
        QCOMPARE(Get("tx_extern"), 1u);
        QCOMPARE(Get("tx_len"), 2u);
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
        m_pQueueRx(0x009, 0, 8, abReply);
        m_pQueueRx(0x013, 1, 3, abSample); // the extended flag is not used
        m_pQueueRx(0x009, 0, 15, abReply); // a length beyond 8 is cut
        pLink->OnTimeWork();
        QCOMPARE(Get("rx_capacity"), 2000u);
        QCOMPARE(Get("rx_wait"), 0u);
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames.at(0).frameId(), 0x009u);
        QCOMPARE(frames.at(0).payload(), QByteArray::fromHex("0103040000012c00"));
        QCOMPARE(frames.at(1).frameId(), 0x013u);
        QCOMPARE(frames.at(1).payload(), QByteArray::fromHex("112233"));
        QVERIFY(!frames.at(1).hasExtendedFrameFormat());
        QCOMPARE(frames.at(2).payload().size(), 8);

        // Results that are not a frame count never reach the buffer's frames.
        frames.clear();
        for (quint32 nResult : { 0xFFFFFFFFu, 2001u, 0u }) {
            m_pSet("rx_result", nResult);
            pLink->OnTimeWork();
        }
        QVERIFY(frames.isEmpty());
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
        QTest::newRow("blank and ?")
            << QList<QByteArray>({ QByteArray(20, '\0'), QByteArray(20, '?'), "??\0?" }) << 0;
        QTest::newRow("seven, room for five")
            << QList<QByteArray>({ "A", "B", "C", "D", "E", "F", "G" }) << 5;
        QTest::newRow("blank ones among many")
            << QList<QByteArray>({ "", "", "", "", "", "F", "G" }) << 0;
    }
    void countAdaptersFromRecords()
    {
        QFETCH(QList<QByteArray>, serials);
        QFETCH(int, nCount);
        for (int i = 0; i < serials.size(); ++i) {
            QByteArray baSerial = serials.at(i).leftJustified(20, '\0', true);
            m_pSetSerial(quint32(i), baSerial.constData());
        }
        m_pSet("board_count", quint32(serials.size()));
        ServoCanbus link;
        auto pAdapter
            = std::make_unique<CanAdapterControlCan>(QStringLiteral(FAKE_CONTROLCAN_PATH));
        QVERIFY(pAdapter->Load());
        link.SetAdapter(std::move(pAdapter));
        QCOMPARE(link.FindUsbCount(), nCount);
    }
};

QTEST_GUILESS_MAIN(TestCanControlCan)
#include "tst_cancontrolcan.moc"
