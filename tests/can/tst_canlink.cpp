// The CAN link over an in-process adapter: opening at a bit rate, closing,
// sending, the receive poll and the adapter count; the adapter choice from
// sysConfig.ini; the socketcan plugin as far as a kernel without CAN allows.
#include "canadapter.h"
#include "canadapterfake.h"
#include "canadapterqt.h"
#include "servocanbus.h"

#include <QCanBusFrame>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

class TestCanLink : public QObject
{
    Q_OBJECT

private:
    // Frames the link hands out (the frame type has no meta-type for QSignalSpy).
    static QList<QCanBusFrame>* Collect(ServoCanbus& link)
    {
        auto* pList = new QList<QCanBusFrame>;
        connect(&link, &ServoCanbus::sigReceiveData_ByCan, &link,
            [pList](const QCanBusFrame& frame) { pList->append(frame); });
        connect(&link, &QObject::destroyed, [pList]() { delete pList; });
        return pList;
    }

    // A link whose adapter is a fake the test keeps a pointer to.
    CanAdapterFake* Attach(ServoCanbus& link)
    {
        auto pFake = std::make_unique<CanAdapterFake>();
        CanAdapterFake* p = pFake.get();
        link.SetAdapter(std::move(pFake));
        return p;
    }

private slots:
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
    void openSetsTimingAndInitRecord()
    {
        QFETCH(int, nKbps);
        QFETCH(int, nTiming0);
        QFETCH(int, nTiming1);
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(2, nKbps));
        QVERIFY(link.IsCanOpen());
        QCOMPARE(
            pFake->listCalls, QStringList({ "OpenDevice", "ClearBuffer", "InitCAN", "StartCAN" }));
        QCOMPARE(pFake->nLastDevType, 4u);
        QCOMPARE(pFake->nLastDevIndex, 2u);
        QCOMPARE(pFake->nLastCanIndex, 0u);
        const STU_CAN_INIT_CONFIG& stu = pFake->stuLastInit;
        QCOMPARE(stu.nAccCode, 0u);
        QCOMPARE(stu.nAccMask, 0xFFFFFFFFu);
        QCOMPARE(stu.nReserved, 0u);
        QCOMPARE(int(stu.nFilter), 0);
        QCOMPARE(int(stu.nTiming0), nTiming0);
        QCOMPARE(int(stu.nTiming1), nTiming1);
        QCOMPARE(int(stu.nMode), 0);
    }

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

    void rateTableRoundTrip()
    {
        const int rates[]
            = { 10, 20, 33, 40, 50, 66, 80, 83, 100, 125, 200, 250, 400, 500, 666, 800, 1000 };
        for (int nKbps : rates) {
            quint8 t0 = 0xAA, t1 = 0xAA;
            QVERIFY(CanRateToTiming(nKbps, t0, t1));
            QCOMPARE(CanTimingToRate(t0, t1), nKbps);
        }
        quint8 t0 = 0xAA, t1 = 0xBB;
        QVERIFY(!CanRateToTiming(12, t0, t1));
        QCOMPARE(int(t0), 0xAA);
        QCOMPARE(CanTimingToRate(0x31, 0x1C), 0); // the 10 kbit/s pair is 0x32
    }

    void secondOpenDoesNotReachAdapter()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(0, 500));
        const int nCalls = pFake->listCalls.size();
        QVERIFY(link.OpenCan(1, 250));
        QCOMPARE(pFake->listCalls.size(), nCalls);
        // The rate is kept for the next open; the open adapter stays addressed.
        QCOMPARE(int(link.InitConfig().nTiming0), 0x01);
        QVERIFY(link.SendFrame(QCanBusFrame(0x008, QByteArray(8, '\0'))));
        QCOMPARE(pFake->nLastDevIndex, 0u);
        QVERIFY(link.CloseCan());
        QCOMPARE(pFake->nLastDevIndex, 0u);
        QVERIFY(!pFake->bOpen);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("strFailing");
        QTest::addColumn<bool>("bOpenAfter");
        QTest::addColumn<int>("nCalls");
        QTest::newRow("OpenDevice") << "OpenDevice" << false << 1;
        QTest::newRow("ClearBuffer") << "ClearBuffer" << true << 2;
        QTest::newRow("InitCAN") << "InitCAN" << true << 3;
        QTest::newRow("StartCAN") << "StartCAN" << true << 4;
    }
    void openFailures()
    {
        QFETCH(QString, strFailing);
        QFETCH(bool, bOpenAfter);
        QFETCH(int, nCalls);
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        pFake->nOpenResult = strFailing == "OpenDevice" ? 0 : 1;
        pFake->nClearResult = strFailing == "ClearBuffer" ? 0 : 1;
        pFake->nInitResult = strFailing == "InitCAN" ? 0 : 1;
        pFake->nStartResult = strFailing == "StartCAN" ? 0 : 1;
        QVERIFY(!link.OpenCan(0, 500));
        QCOMPARE(link.IsCanOpen(), bOpenAfter);
        QCOMPARE(pFake->listCalls.size(), nCalls);
        // A partly opened adapter is released by the close.
        QCOMPARE(link.CloseCan(), bOpenAfter);
        QVERIFY(!link.IsCanOpen());
    }

    void closeResults()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(!link.CloseCan());
        QVERIFY(pFake->listCalls.isEmpty());

        QVERIFY(link.OpenCan(0, 500));
        pFake->listCalls.clear();
        pFake->nCloseResult = 0;
        QVERIFY(!link.CloseCan());
        QVERIFY(link.IsCanOpen());
        QCOMPARE(pFake->listCalls, QStringList({ "ResetCAN", "CloseDevice" }));
        pFake->nCloseResult = 1;
        QVERIFY(link.CloseCan());
        QVERIFY(!link.IsCanOpen());
    }

    void sendBuildsRecord_data()
    {
        QTest::addColumn<bool>("bError");
        QTest::addColumn<quint32>("nId");
        QTest::addColumn<int>("nExtern");
        QTest::addColumn<QByteArray>("baData");
        QTest::newRow("request") << false << 0x008u << 0 << QByteArray::fromHex("0103200100010000");
        QTest::newRow("extended") << false << 0x12345u << 1 << QByteArray::fromHex("aabb");
        QTest::newRow("error frame: identifier 0")
            << true << 0x009u << 0 << QByteArray::fromHex("01");
    }
    void sendBuildsRecord()
    {
        QFETCH(bool, bError);
        QFETCH(quint32, nId);
        QFETCH(int, nExtern);
        QFETCH(QByteArray, baData);
        QCanBusFrame frame(nId, baData);
        if (bError) {
            frame.setFrameType(QCanBusFrame::ErrorFrame);
            nId = 0;
        }
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(0, 500));
        QVERIFY(link.SendFrame(frame));
        QCOMPARE(pFake->listSent.size(), 1);
        const STU_CAN_OBJ& stu = pFake->listSent.first();
        QCOMPARE(stu.nId, nId);
        QCOMPARE(int(stu.nExternFlag), nExtern);
        QCOMPARE(int(stu.nRemoteFlag), 0);
        QCOMPARE(stu.nTimeStamp, 0u);
        QCOMPARE(int(stu.nTimeFlag), 0);
        QCOMPARE(int(stu.nSendType), 0);
        QCOMPARE(int(stu.nDataLen), baData.size());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stu.abData), 8),
            baData + QByteArray(8 - baData.size(), '\0'));
    }

    void sendRefusedOrFailed()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        const QCanBusFrame frame(0x008, QByteArray(8, '\1'));
        QVERIFY(!link.SendFrame(frame));
        QVERIFY(pFake->listCalls.isEmpty());
        QVERIFY(link.OpenCan(0, 500));
        pFake->nTransmitResult = 0;
        QVERIFY(!link.SendFrame(frame));
    }

    void pollEmitsFramesInOrder()
    {
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(0, 500));
        QList<QCanBusFrame>& frames = *Collect(link);
        pFake->QueueReceive(0x009, QByteArray::fromHex("0103040000000a00"));
        pFake->QueueReceive(0x010, QByteArray::fromHex("112233"), 1); // flag not used
        pFake->QueueReceive(0x800, QByteArray::fromHex("01"));
        pFake->QueueReceive(0x20000000, QByteArray::fromHex("02"));
        STU_CAN_OBJ stuLong;
        stuLong.nId = 0x011;
        stuLong.nDataLen = 12; // more than a frame carries
        pFake->listToReceive.append(stuLong);

        link.OnTimeWork();
        QCOMPARE(pFake->nLastCapacity, 2000u);
        QCOMPARE(pFake->nLastWaitMs, 0);
        QCOMPARE(frames.size(), 5);
        auto frameAt = [&frames](int i) { return frames.at(i); };
        QCOMPARE(frameAt(0).frameId(), 0x009u);
        QCOMPARE(frameAt(0).payload(), QByteArray::fromHex("0103040000000a00"));
        QCOMPARE(frameAt(0).frameType(), QCanBusFrame::DataFrame);
        QVERIFY(!frameAt(0).hasExtendedFrameFormat());
        QCOMPARE(frameAt(1).payload().size(), 3);
        QVERIFY(!frameAt(1).hasExtendedFrameFormat());
        QVERIFY(frameAt(2).hasExtendedFrameFormat());
        QVERIFY(!frameAt(3).isValid());
        QCOMPARE(frameAt(4).payload().size(), 8);
    }

    void pollIgnoresResultsOutsideBuffer_data()
    {
        QTest::addColumn<quint32>("nResult");
        QTest::newRow("0") << 0u;
        QTest::newRow("2001") << 2001u;
        QTest::newRow("failure value") << 0xFFFFFFFFu;
        QTest::newRow("0x7FFFFFFF") << 0x7FFFFFFFu;
    }
    void pollIgnoresResultsOutsideBuffer()
    {
        QFETCH(quint32, nResult);
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        pFake->bReceiveOverride = true;
        pFake->nReceiveResult = nResult;
        QList<QCanBusFrame>& frames = *Collect(link);
        link.OnTimeWork();
        QVERIFY(frames.isEmpty());
    }

    void pollWhileClosedGetsNothing()
    {
        ServoCanbus link;
        Attach(link);
        QList<QCanBusFrame>& frames = *Collect(link);
        link.OnTimeWork();
        QVERIFY(frames.isEmpty());
    }

    void nestedPollDoesNotReorderFrames()
    {
        // A receiver that runs an event loop lets the poll timer fire inside the poll.
        ServoCanbus link;
        CanAdapterFake* pFake = Attach(link);
        QVERIFY(link.OpenCan(0, 500));
        pFake->QueueReceive(0x009, QByteArray(8, 'A'));
        pFake->QueueReceive(0x009, QByteArray(8, 'B'));
        QList<char> order;
        connect(&link, &ServoCanbus::sigReceiveData_ByCan, this, [&](const QCanBusFrame& frame) {
            order << frame.payload().at(0);
            if (order.size() == 1) {
                pFake->QueueReceive(0x009, QByteArray(8, 'C'));
                link.OnTimeWork();
            }
        });
        link.OnTimeWork();
        link.OnTimeWork();
        QCOMPARE(order, QList<char>({ 'A', 'B', 'C' }));
    }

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
        QCOMPARE(link.FindUsbCount(), nCount);
    }

    void cleanSerialNumber()
    {
        STU_CAN_BOARD_INFO stu;
        std::memcpy(stu.szSerialNum, "A?B\0C??D", 8);
        QCOMPARE(ServoCanbus::CleanSerialNumber(stu), QByteArray("ABCD"));
    }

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
        QTemporaryDir dir;
        const QString strPath = dir.filePath("sysConfig.ini");
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(strIni.toUtf8());
        file.close();
        std::unique_ptr<CanAdapter> pAdapter = CreateCanAdapter(ReadCanSettings(strPath));
        QVERIFY(pAdapter);
        QCOMPARE(pAdapter->Name(), strName);
        auto* pQt = dynamic_cast<CanAdapterQt*>(pAdapter.get());
        QVERIFY(pQt);
        QCOMPARE(pQt->InterfaceName(1), strInterface1);
    }

    void socketcanWithoutInterfaces()
    {
        // This kernel has no CAN interfaces: no adapter, and an open fails cleanly.
        ServoCanbus link;
        link.SetAdapter(std::make_unique<CanAdapterQt>(QStringLiteral("socketcan")));
        QCOMPARE(link.FindUsbCount(), 0);
        QVERIFY(!link.OpenCan(0, 500));
        QVERIFY(!link.IsCanOpen());
        QVERIFY(!link.SendFrame(QCanBusFrame(0x008, QByteArray(8, '\0'))));
        QList<QCanBusFrame>& frames = *Collect(link);
        link.OnTimeWork();
        QVERIFY(frames.isEmpty());
    }

    void qtFrameConversion()
    {
        STU_CAN_OBJ stu;
        QCanBusFrame errorFrame(QCanBusFrame::ErrorFrame);
        QVERIFY(!CanAdapterQt::FrameToRecord(errorFrame, stu));

        QCanBusFrame frame(0x1ABCDE, QByteArray::fromHex("0102030405060708"));
        QVERIFY(CanAdapterQt::FrameToRecord(frame, stu));
        QCOMPARE(stu.nId, 0x1ABCDEu);
        QCOMPARE(int(stu.nExternFlag), 1);
        QCOMPARE(int(stu.nRemoteFlag), 0);
        QCOMPARE(int(stu.nDataLen), 8);
        const QCanBusFrame back = CanAdapterQt::RecordToFrame(stu);
        QCOMPARE(back.frameId(), 0x1ABCDEu);
        QVERIFY(back.hasExtendedFrameFormat());
        QCOMPARE(back.payload(), frame.payload());

        QCanBusFrame remote(QCanBusFrame::RemoteRequestFrame);
        remote.setFrameId(0x009);
        QVERIFY(CanAdapterQt::FrameToRecord(remote, stu));
        QCOMPARE(int(stu.nRemoteFlag), 1);
        QCOMPARE(CanAdapterQt::RecordToFrame(stu).frameType(), QCanBusFrame::RemoteRequestFrame);
    }
};

QTEST_GUILESS_MAIN(TestCanLink)
#include "tst_canlink.moc"
