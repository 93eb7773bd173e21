// The CAN link over an in-process adapter: opening at a bit rate, closing,
// sending, the frames it hands on and the adapter count; the adapter choice
// from sysConfig.ini; the socketcan plugin as far as a kernel without CAN allows.
#include "canadapter.h"
#include "canadapterfake.h"
#include "canadapterqt.h"
#include "servocanbus.h"
#include "servorecords.h"

#include <QCanBusFrame>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each private slot builds its own ServoCanbus on the stack, so no adapter, state or rate carries
// over between test functions.
class TestCanLink : public QObject
{
    Q_OBJECT

private:
    // Frames the link hands out (the frame type has no meta-type for QSignalSpy).
    static QList<QCanBusFrame>* Collect(ServoCanbus& link)
    {
        // The list lives on the heap because the receiving lambda keeps only its pointer. It must
        // outlive this function and stays valid until the link is destroyed.
        auto* pList = new QList<QCanBusFrame>;
        // Passing the link as context object drops this connection when the link goes away, so the
        // lambda never appends to a deleted list.
        connect(&link, &ServoCanbus::sigReceiveData_ByCan, &link,
            [pList](const QCanBusFrame& frame) { pList->append(frame); });
        // The list is freed when the link is destroyed. A reference to it, as receivedFrames
        // keeps, must therefore not be used after the link's scope ends.
        connect(&link, &QObject::destroyed, [pList]() { delete pList; });
        return pList;
    }

    // A link whose adapter is a fake the test keeps a pointer to.
    CanAdapterFake* Attach(ServoCanbus& link)
    {
        // Ownership moves to the link; the raw pointer returned stays usable only while the link
        // still holds this adapter.
        auto pFake = std::make_unique<CanAdapterFake>();
        CanAdapterFake* p = pFake.get();
        link.SetAdapter(std::move(pFake));
        return p;
    }

private slots:
    // The 12 kbit/s row expects the same pair as the 1000 row. The link starts with that timing
    // and keeps it when the rate is not in the table.
    void openSetsTimingAndInitRecord_data()
    {
        QTest::addColumn<int>("nKbps");
        QTest::addColumn<int>("nTiming0");
        QTest::addColumn<int>("nTiming1");
        QTest::newRow("500") << 500 << 0x00 << 0x1C;
        QTest::newRow("33 (33.3)") << 33 << 0x09 << 0x6F;
        QTest::newRow("10") << 10 << 0x32 << 0x1C;
        QTest::newRow("666") << 666 << 0x80 << 0xB6;
        QTest::newRow("1000") << 1000 << 0x00 << 0x14;
        QTest::newRow("12: not offered, initial timing stays") << 12 << 0x00 << 0x14;
    }
    // Besides the timing, this checks that the init record opens the filter to every identifier
    // (code 0, mask all ones) and leaves filter, mode and reserved at zero.
    void openSetsTimingAndInitRecord()
    {
        QFETCH(int, nKbps);
        QFETCH(int, nTiming0);
        QFETCH(int, nTiming1);
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QSignalSpy spyState(&link, &ServoLink::sigStateChanged);
        QVERIFY(link.OpenCan(2, nKbps));
        QVERIFY(link.IsCanOpen());
        QCOMPARE(link.GetState(), ServoLink::Opened);
        // The fake opens synchronously, so the state moves straight to Opened with a single signal
        // and no Opening step.
        QCOMPARE(spyState.count(), 1);
        QCOMPARE(pFake->listCalls, QStringList({ "Open" }));
        QCOMPARE(pFake->nLastDevIndex, 2u);
        const STU_CAN_INIT_CONFIG& stu = pFake->stuLastInit;
        QCOMPARE(stu.nAccCode, 0u);
        QCOMPARE(stu.nAccMask, 0xFFFFFFFFu);
        QCOMPARE(stu.nReserved, 0u);
        QCOMPARE(int(stu.nFilter), 0);
        QCOMPARE(int(stu.nTiming0), nTiming0);
        QCOMPARE(int(stu.nTiming1), nTiming1);
        QCOMPARE(int(stu.nMode), 0);
    }

    // The 500 kbit/s pair written by the first open survives the close. The unoffered rate 12
    // leaves it untouched.
    void unofferedRateKeepsPreviousTiming()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(0, 500));
        QVERIFY(link.CloseCan());
        QVERIFY(link.OpenCan(0, 12));
        QCOMPARE(int(pFake->stuLastInit.nTiming0), 0x00);
        QCOMPARE(int(pFake->stuLastInit.nTiming1), 0x1C);
    }

    // Each offered rate must map to a pair that maps back to the same rate. The 0xAA seeds show
    // that both outputs are actually written.
    void rateTableRoundTrip()
    {
        const int rates[]
            = { 10, 20, 33, 40, 50, 66, 80, 83, 100, 125, 200, 250, 400, 500, 666, 800, 1000 };
        for (int nKbps : rates) {
            quint8 t0 = 0xAA, t1 = 0xAA;
            QVERIFY(CanRateToTiming(nKbps, t0, t1));
            QCOMPARE(CanTimingToRate(t0, t1), nKbps);
        }
        // For a rate not in the table CanRateToTiming returns false and leaves both outputs as
        // they were, so t0 is still 0xAA afterwards.
        quint8 t0 = 0xAA, t1 = 0xBB;
        QVERIFY(!CanRateToTiming(12, t0, t1));
        QCOMPARE(int(t0), 0xAA);
        QCOMPARE(CanTimingToRate(0x31, 0x1C), 0); // the 10 kbit/s pair is 0x32
    }

    // A second open while opened returns true without reaching the adapter. The 250 kbit/s rate is
    // still stored, so timing0 becomes 0x01 while the device index stays 0.
    void secondOpenDoesNotReachAdapter()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(0, 500));
        QVERIFY(link.OpenCan(1, 250));
        QCOMPARE(pFake->CallCount("Open"), 1);
        // The rate is kept for the next open; the open adapter stays addressed.
        QCOMPARE(int(link.InitConfig().nTiming0), 0x01);
        QCOMPARE(link.DevIndex(), 0);
        QVERIFY(link.CloseCan());
        // Closing releases the adapter that the first open reached, not the index 1 of the ignored
        // second call.
        QVERIFY(!pFake->IsOpen());
    }

    // A refused open says why; an adapter reached before a later step failed
    // still counts as open, so that the close releases it.
    void openFailures_data()
    {
        QTest::addColumn<bool>("bLeavesOpen");
        QTest::newRow("not reached") << false;
        QTest::newRow("reached, then failed") << true;
    }
    // One body runs both rows; the row decides whether the fake reports itself open after
    // refusing.
    void openFailures()
    {
        QFETCH(bool, bLeavesOpen);
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        pFake->bOpenResult = false;
        pFake->bOpenLeavesOpen = bLeavesOpen;
        QVERIFY(!link.OpenCan(0, 500));
        QCOMPARE(link.LastError(), QStringLiteral("fake adapter 0 refused"));
        QCOMPARE(link.IsCanOpen(), bLeavesOpen);
        // CloseCan returns true only when there was an open adapter to release.
        QCOMPARE(link.CloseCan(), bLeavesOpen);
        QVERIFY(!link.IsCanOpen());
    }

    // virtualcan and the like connect in the background: the link is opening
    // until the adapter tells how it went.
    void openInBackground()
    {
        // Both outcomes run in one loop, each pass with a fresh link and fake.
        for (const bool bOk : { true, false }) {
            ServoCanbus link;
            CanAdapterFake* pFake = Attach(link);
            pFake->bAsyncOpen = true;
            QSignalSpy spyState(&link, &ServoLink::sigStateChanged);
            QVERIFY(link.OpenCan(0, 500));
            QCOMPARE(link.GetState(), ServoLink::Opening);
            QVERIFY(!link.IsCanOpen());
            // While the open is still in progress a repeat open reports success but does not call
            // the adapter's Open a second time.
            QVERIFY(link.OpenCan(0, 500)); // still opening: not started again
            QCOMPARE(pFake->CallCount("Open"), 1);
            pFake->FinishOpen(bOk, QStringLiteral("no bus"));
            QCOMPARE(link.IsCanOpen(), bOk);
            // Two state signals: first Opening, then Opened or back to closed, depending on what
            // FinishOpen reports.
            QCOMPARE(spyState.count(), 2);
            // LastError is cleared on success and carries the adapter's text on failure.
            QCOMPARE(link.LastError(), bOk ? QString() : QStringLiteral("no bus"));
        }
    }

    void closeResults()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        // Closing a link that was never opened fails without any adapter call.
        QVERIFY(!link.CloseCan());
        QVERIFY(pFake->listCalls.isEmpty());

        QVERIFY(link.OpenCan(0, 500));
        pFake->listCalls.clear();
        // A refused close keeps the link open, so the retry below can still release the adapter.
        pFake->bCloseResult = false;
        QVERIFY(!link.CloseCan());
        QVERIFY(link.IsCanOpen());
        QCOMPARE(pFake->listCalls, QStringList({ "Close" }));
        pFake->bCloseResult = true;
        QVERIFY(link.CloseCan());
        QVERIFY(!link.IsCanOpen());
    }

    // A request goes out as a standard data frame 0x008 carrying the data
    // field; the link reports at once whether the adapter took it.
    void sendRequest()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QSignalSpy spyWritten(&link, &ServoLink::sigWritten);
        // Eight bytes, the size of a classic CAN data field.
        const QByteArray baData = QByteArray::fromHex("0103200100010000");
        link.Send(baData);
        // Even when refused, sigWritten fires with false, so a listener always hears about each
        // Send.
        QVERIFY(pFake->listSent.isEmpty()); // closed: refused without reaching the adapter
        QCOMPARE(spyWritten.count(), 1);
        QCOMPARE(spyWritten.last().first().toBool(), false);

        QVERIFY(link.OpenCan(0, 500));
        link.Send(baData);
        QCOMPARE(pFake->listSent.size(), 1);
        const QCanBusFrame& frame = pFake->listSent.first();
        QCOMPARE(frame.frameId(), 0x008u);
        QCOMPARE(frame.frameType(), QCanBusFrame::DataFrame);
        QVERIFY(!frame.hasExtendedFrameFormat());
        QCOMPARE(frame.payload(), baData);
        QCOMPARE(spyWritten.last().first().toBool(), true);

        pFake->bSendResult = false;
        link.Send(baData);
        QCOMPARE(spyWritten.last().first().toBool(), false);
        // SendFrame passes the adapter's refusal back directly as its return value.
        QVERIFY(!link.SendFrame(QCanBusFrame(0x008, baData)));
    }

    // Every frame is handed on as it came; replies and sample frames also go
    // to the manager as packets of their kind, other frames do not.
    void receivedFrames()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(0, 500));
        // Collecting starts after the open; the reference is valid until the link leaves scope at
        // the end of this function.
        QList<QCanBusFrame>& frames = *Collect(link);
        QSignalSpy spyPackets(&link, &ServoLink::sigReceived);
        // The six deliveries are ids 0x009, 0x010, 0x017, 0x018 and 0x008, followed by an error
        // frame on 0x009.
        pFake->Deliver(0x009, QByteArray::fromHex("0103020000000a00"));
        pFake->Deliver(0x010, QByteArray::fromHex("112233"));
        pFake->Deliver(0x017, QByteArray::fromHex("44"));
        pFake->Deliver(0x018, QByteArray::fromHex("55"));
        pFake->Deliver(0x008, QByteArray::fromHex("66"));
        QCanBusFrame errorFrame(0x009, QByteArray::fromHex("01"));
        errorFrame.setFrameType(QCanBusFrame::ErrorFrame);
        pFake->Deliver(errorFrame);
        // All six are handed on, including 0x008, 0x018 and the error frame.
        QCOMPARE(frames.size(), 6);
        QCOMPARE(frames.at(1).payload(), QByteArray::fromHex("112233"));
        // Only three become packets: 0x009 as Reply, and 0x010 and 0x017 as Sample.
        QCOMPARE(spyPackets.count(), 3);
        QCOMPARE(spyPackets.at(0).at(0).toByteArray(), QByteArray::fromHex("0103020000000a00"));
        QCOMPARE(spyPackets.at(0).at(1).toInt(), int(ServoLink::Reply));
        QCOMPARE(spyPackets.at(1).at(1).toInt(), int(ServoLink::Sample));
        QCOMPARE(spyPackets.at(2).at(0).toByteArray(), QByteArray::fromHex("44"));
        QCOMPARE(spyPackets.at(2).at(1).toInt(), int(ServoLink::Sample));
    }

    // A serial counts only if it keeps at least one character other than NUL and '?', and at most
    // five adapters are counted.
    void countAdapters_data()
    {
        QTest::addColumn<QList<QByteArray>>("serials");
        QTest::addColumn<int>("nCount");
        const QByteArray baGood("31F00012345");
        QTest::newRow("no adapter") << QList<QByteArray>() << 0;
        QTest::newRow("one") << QList<QByteArray>({ baGood }) << 1;
        QTest::newRow("blank serial") << QList<QByteArray>({ QByteArray(20, '\0') }) << 0;
        QTest::newRow("only ?") << QList<QByteArray>({ QByteArray(20, '?') }) << 0;
        QTest::newRow("? and NUL") << QList<QByteArray>({ QByteArray("??\0??", 5) }) << 0;
        QTest::newRow("one char among NUL")
            << QList<QByteArray>({ QByteArray("\0\0?\0A", 5), QByteArray(20, '?') }) << 1;
        QTest::newRow("full 20 chars") << QList<QByteArray>({ QByteArray(20, 'Z') }) << 1;
        QTest::newRow("seven found, room for five")
            << QList<QByteArray>({ baGood, baGood, baGood, baGood, baGood, baGood, baGood }) << 5;
    }
    void countAdapters()
    {
        QFETCH(QList<QByteArray>, serials);
        QFETCH(int, nCount);
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        pFake->listSerials = serials;
        // FindUsbCount and CountDevices must agree for every row.
        QCOMPARE(link.FindUsbCount(), nCount);
        QCOMPARE(link.CountDevices(), nCount);
    }

    void cleanSerialNumber()
    {
        QCOMPARE(ServoCanbus::CleanSerialNumber(QByteArray("A?B\0C??D", 8)), QByteArray("ABCD"));
    }

    // Backend names match without regard to case. A virtualcan server URL is put in front of the
    // interface name. A missing vendor library or an unknown backend falls back to socketcan.
    void backendFromSettings_data()
    {
        QTest::addColumn<QString>("strIni");
        QTest::addColumn<QString>("strName");
        QTest::addColumn<QString>("strInterface1");
        QTest::newRow("virtualcan with server")
            << "[Can]\nBackend=virtualcan\nVirtualServer=tcp://127.0.0.1:41999/\n"
            << "virtualcan"
            << "tcp://127.0.0.1:41999/can1";
        QTest::newRow("virtualcan default server") << "[Can]\nBackend=VirtualCAN\n"
                                                   << "virtualcan"
                                                   << "can1";
        QTest::newRow("socketcan") << "[Can]\nBackend=socketcan\n"
                                   << "socketcan"
                                   << "can1";
        QTest::newRow("maker's library missing")
            << "[Can]\nBackend=controlcan\nLibrary=/nonexistent/libcontrolcan.so\n"
            << "socketcan"
            << "can1";
        QTest::newRow("unknown value, library missing")
            << "[Can]\nBackend=pcan\nLibrary=/nonexistent/libcontrolcan.so\n"
            << "socketcan"
            << "can1";
    }
    void backendFromSettings()
    {
        QFETCH(QString, strIni);
        QFETCH(QString, strName);
        QFETCH(QString, strInterface1);
        // The file is closed before ReadCanSettings so its contents are flushed; the temporary
        // directory is removed when dir leaves scope.
        QTemporaryDir dir;
        const QString strPath = dir.filePath("sysConfig.ini");
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(strIni.toUtf8());
        file.close();
        std::unique_ptr<CanAdapter> pAdapter = CreateCanAdapter(ReadCanSettings(strPath));
        QVERIFY(pAdapter);
        QCOMPARE(pAdapter->Name(), strName);
        // Every row, fallback included, must yield a CanAdapterQt, since InterfaceName is only
        // checked there.
        auto* pQt = dynamic_cast<CanAdapterQt*>(pAdapter.get());
        QVERIFY(pQt);
        QCOMPARE(pQt->InterfaceName(1), strInterface1);
    }

    void socketcanWithoutInterfaces()
    {
        // This kernel has no CAN interfaces: no adapter, and an open fails cleanly, saying why.
        ServoCanbus link;
        // The real socketcan plugin is used, so the result depends on the host kernel, which here
        // has no CAN interfaces.
        link.SetAdapter(std::make_unique<CanAdapterQt>(QStringLiteral("socketcan")));
        QCOMPARE(link.FindUsbCount(), 0);
        QVERIFY(!link.OpenCan(0, 500));
        QVERIFY(!link.IsCanOpen());
        // Device index 0 is addressed as interface can0, and the error text names it.
        QVERIFY(link.LastError().contains(QStringLiteral("can0")));
        QVERIFY(!link.SendFrame(QCanBusFrame(0x008, QByteArray(8, '\0'))));
    }

    // The Qt plugins hand on data and remote frames; bus error reports are not frames.
    void qtForwardsDataFramesOnly()
    {
        QVERIFY(CanAdapterQt::IsForwarded(QCanBusFrame(0x009, QByteArray::fromHex("01"))));
        // An id above 0x7FF makes QCanBusFrame switch to the extended format; such data frames are
        // forwarded too.
        QVERIFY(CanAdapterQt::IsForwarded(QCanBusFrame(0x1ABCDE, QByteArray(8, '\1'))));
        QCanBusFrame remote(QCanBusFrame::RemoteRequestFrame);
        remote.setFrameId(0x009);
        QVERIFY(CanAdapterQt::IsForwarded(remote));
        QVERIFY(!CanAdapterQt::IsForwarded(QCanBusFrame(QCanBusFrame::ErrorFrame)));
        // An identifier wider than 29 bits leaves QCanBusFrame invalid, and an invalid frame is
        // not forwarded.
        QVERIFY(!CanAdapterQt::IsForwarded(QCanBusFrame(0x20000000, QByteArray(1, '\0'))));
    }
};

// A QCoreApplication is enough, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestCanLink)
#include "tst_canlink.moc"
