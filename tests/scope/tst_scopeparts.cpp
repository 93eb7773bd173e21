// The oscilloscope's plain parts without the page: the capture plan and
// sequence over an injected link, the stream decoder, the plot file loader.
#include "fakeservolink.h"
#include "plotfileloader.h"
#include "scopecapture.h"
#include "scopedecoder.h"
#include "scopemodel.h"
#include "servoconv.h"
#include "servoframe.h"
#include "servomanagectl.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Spd I16 x0.1, Cur U16, Pos I32, Low I16 at 60H.
const char* const kMonitor = R"(<MONITOR><CHANNELS>
  <CHANNEL name="Spd" addr="6041H" type="I16" coef="0.1"/>
  <CHANNEL name="Cur" addr="6042H" type="U16" coef="1"/>
  <CHANNEL name="Pos" addr="6050H" type="I32" coef="1"/>
  <CHANNEL name="Low" addr="60H" type="I16" coef="1"/>
</CHANNELS><ADDRESSES>
  <ADDR id="RENABLE" addr="6000H"/><ADDR id="RPERIOD" addr="6001H"/>
  <ADDR id="RCHANNEL1" addr="6002H"/><ADDR id="RCHANNEL2" addr="6003H"/>
  <ADDR id="RCHANNEL3" addr="6004H"/><ADDR id="RCHANNEL4" addr="6005H"/>
  <ADDR id="RCTRLSTART" addr="6006H" val="0001H"/><ADDR id="RCTRLSTOP" addr="6006H" val="0000H"/>
</ADDRESSES></MONITOR>)";

// Parses the XML and hands its root element to BuildMonitorModel; the default is the four-channel
// kMonitor section, and callers pass an edited copy to take a register out. The parse result is
// not checked.
QJsonArray Model(QString strXml = QString::fromUtf8(kMonitor))
{
    QDomDocument doc;
    doc.setContent(strXml);
    return BuildMonitorModel(doc.documentElement());
}

// A serial drive that echoes every write at once, except to muted registers.
class EchoLink : public FakeServoLink
{
public:
    // Puts the base link in Modbus mode, so the frames handled by Send and Writes use the serial
    // layout: function code at byte 1, register at bytes 2 and 3.
    EchoLink()
        : FakeServoLink(COMM_MODBUS)
    {
    }
    // Registers whose writes get no echo; a test sets this to leave one programming step
    // unanswered until the manager's timeout.
    QList<int> listMuted;
    // Records the frame through the base class, then echoes it unchanged when it is a write
    // (function 6) to an unmuted register. Example: 01 06 60 01 00 19 gives nReg 0x6001 and is
    // echoed. The echo is queued with a zero timer, so it arrives from the event loop after Send
    // has returned, as a drive's answer would.
    void Send(const QByteArray& baFrame) override
    {
        FakeServoLink::Send(baFrame);
        const int nReg = (quint8(baFrame.at(2)) << 8) | quint8(baFrame.at(3));
        if (baFrame.at(1) == 6 && !listMuted.contains(nReg))
            QTimer::singleShot(0, this, [this, baFrame] { Deliver(baFrame); });
    }
    // (register, value) of every write handed over.
    QList<QPair<int, int>> Writes() const
    {
        // Decodes every recorded write frame into its register and value, both big-endian 16-bit,
        // in the order they were sent; frames of other functions are left out.
        QList<QPair<int, int>> list;
        for (const QByteArray& ba : listSent) {
            // The length check covers the reads of bytes 4 and 5.
            if (ba.size() >= 6 && ba.at(1) == 6)
                list.append({ (quint8(ba.at(2)) << 8) | quint8(ba.at(3)),
                    (quint8(ba.at(4)) << 8) | quint8(ba.at(5)) });
        }
        return list;
    }
};

using Writes = QList<QPair<int, int>>;
using Bools = QVector<bool>;
using Ints = QVector<int>;

// Turns the first four entries into the fixed array PlanScopeCapture takes; every data row gives
// exactly four.
std::array<bool, 4> B4(const Bools& v)
{
    return { v[0], v[1], v[2], v[3] };
}

// Same as B4, for the chosen signal indexes.
std::array<int, 4> I4(const Ints& v)
{
    return { v[0], v[1], v[2], v[3] };
}

// Writes the content into a file inside dir and returns its full path. The QFile closes when it
// goes out of scope, so the content is on disk before the loader opens it.
QString WritePlotFile(QTemporaryDir& dir, const char* pszName, const QByteArray& baContent)
{
    QFile file(dir.filePath(pszName));
    file.open(QIODevice::WriteOnly);
    file.write(baContent);
    return file.fileName();
}

} // namespace

// Registers the aliases with the meta-type system so addColumn and QFETCH can carry them as data
// columns.
Q_DECLARE_METATYPE(Bools)
Q_DECLARE_METATYPE(Ints)

class TstScopeParts : public QObject
{
    Q_OBJECT
    ServoManageCtl* m = ServoManageCtl::GetInstance();
    // A new link for each test function, made in init and destroyed in cleanup only after the
    // manager has been unlinked from it.
    std::unique_ptr<EchoLink> m_pLink;
    // Only its address is used: it is the requester handed to ScopeCapture and matched in Listen.
    int m_nRequester = 0;

    // Hands the write answers to the capture, as the page does.
    void Listen(ScopeCapture& capture)
    {
        // The capture is the connection's context, so the connection goes away with it. Replies
        // meant for another requester are ignored, and the manager's current comm mode is passed
        // on so TakeReply checks the frame on that link's terms.
        connect(m, &ServoManageCtl::sigSendOscillWin, &capture,
            [&](void* pWidget, STU_OSCILL_CTL& stu, QByteArray ba) {
                if (pWidget == &m_nRequester)
                    capture.TakeReply(m->GetCommMode(), stu.nTag, ba);
            });
    }

private slots:
    // Runs before each test function; the 100 ms timeout makes the unanswered step in
    // unacknowledgedStepFails fail quickly.
    void init()
    {
        m_pLink = std::make_unique<EchoLink>();
        m->SetLink(m_pLink.get());
        QVERIFY(m->OpenServo(QString(), 115200, 0));
        m->SetTimeoutMs(100);
    }

    // Leaves stream mode and waits up to two seconds for the manager to have no current command,
    // so nothing queued still runs when the link is detached and destroyed.
    void cleanup()
    {
        m->SetStreamMode(false);
        QTRY_COMPARE_WITH_TIMEOUT(m->CurrentCmd().nWinType, int(WIN_NONE), 2000);
        m->SetLink(nullptr);
        m_pLink.reset();
    }

    // What a start writes, in order, for the page's choices.
    void plan_data()
    {
        // In every row the enable write has tag 0, the period tag 1, and a channel write the tag
        // of its slot: 6002 gives 2, 6004 gives 4, 6005 gives 5.
        QTest::addColumn<Bools>("enabled");
        QTest::addColumn<Ints>("chosen");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("sampleBytes");
        QTest::addColumn<Writes>("writes");
        QTest::addColumn<Ints>("tags");

        // Channel 2 has the 32-bit Pos chosen but is unticked, so 6003 is not written and the
        // sample is two 16-bit channels, 4 bytes.
        QTest::newRow("1 and 3 on, 32-bit signal chosen for unticked 2")
            << Bools { true, false, true, false } << Ints { 0, 2, 1, 0 } << 0x19 << 4
            << Writes { { 0x6000, 0x19 }, { 0x6001, 25 }, { 0x6002, 0x6041 }, { 0x6004, 0x6042 } }
            << Ints { 0, 1, 2, 4 };
        // Pos alone on channel 4 is written to 6005; its 32 bits make the 4 sample bytes.
        QTest::newRow("32-bit on 4, short address")
            << Bools { false, false, false, true } << Ints { 3, 3, 3, 2 } << 0xC0 << 4
            << Writes { { 0x6000, 0xC0 }, { 0x6001, 25 }, { 0x6005, 0x6050 } } << Ints { 0, 1, 5 };
        // The model's short address 60H reaches the drive as the value 0x0060, with a 2-byte
        // sample.
        QTest::newRow("address 60H written as 0x0060")
            << Bools { true, false, false, false } << Ints { 3, 0, 0, 0 } << 0x01 << 2
            << Writes { { 0x6000, 1 }, { 0x6001, 25 }, { 0x6002, 0x0060 } } << Ints { 0, 1, 2 };
    }

    // Each planned address is hex text, converted back to a number for the comparison. Widths are
    // checked for ticked and unticked channels alike: 4 where index 2 (the I32 channel Pos) is
    // chosen, else 2.
    void plan()
    {
        QFETCH(Bools, enabled);
        QFETCH(Ints, chosen);
        QFETCH(Writes, writes);
        QFETCH(Ints, tags);
        const STU_SCOPE_PLAN plan = PlanScopeCapture(Model(), B4(enabled), I4(chosen), 25);
        QTEST(plan.nMask, "mask");
        QTEST(plan.nSampleBytes, "sampleBytes");
        Writes got;
        Ints gotTags;
        for (const STU_SCOPE_WRITE& w : plan.listWrites) {
            got.append({ int(HexTextToNumber(w.strAddr)), w.nValue });
            gotTags.append(w.nTag);
        }
        QCOMPARE(got, writes);
        QCOMPARE(gotTags, tags);
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(plan.aChannels[k].bEnabled, enabled[k]);
            QCOMPARE(plan.aChannels[k].nWidth, chosen[k] == 2 ? 4 : 2);
        }
    }

    // A register the section does not name is not programmed.
    void planSkipsMissingRegisters()
    {
        // Without the RENABLE element the plan starts at the period write, which carries its own
        // failure text.
        QString strXml = QString::fromUtf8(kMonitor);
        strXml.remove(QStringLiteral(R"(<ADDR id="RENABLE" addr="6000H"/>)"));
        const STU_SCOPE_PLAN plan
            = PlanScopeCapture(Model(strXml), { true, false, false, false }, { 0, 0, 0, 0 }, 10);
        QCOMPARE(plan.listWrites.first().strId, ScopeReg::Period);
        QCOMPARE(plan.listWrites.first().strFailure, QString("开启监控采样周期异常！"));
    }

    // Refused before anything is written.
    void programRefusals()
    {
        // Three refusals in turn: no ticked channel, an empty model, then a closed device.
        ScopeCapture capture(&m_nRequester);
        capture.SetModel(Model());
        QCOMPARE(
            capture.Program({ false, false, false, false }, {}, 10), QString("请选择采集通道！"));
        capture.SetModel(QJsonArray());
        QCOMPARE(capture.Program({ true, false, false, false }, {}, 10), QString("缺少通道数据！"));
        capture.SetModel(Model());
        // Closing the servo is what makes the third call refuse.
        m->CloseServo();
        QCOMPARE(capture.Program({ true, false, false, false }, {}, 10), QString("请先打开设备！"));
        // An empty send list shows that none of the refusals wrote anything.
        QVERIFY(m_pLink->listSent.isEmpty());
    }

    // Each step waits for its echo; start and stop go unchecked and switch the
    // manager's stream mode.
    void sequenceOverTheLink()
    {
        // Channel 1 takes Spd (2 bytes) and channel 2 takes Pos (4 bytes), giving 6 sample bytes.
        ScopeCapture capture(&m_nRequester);
        capture.SetModel(Model());
        Listen(capture);
        QCOMPARE(capture.Program({ true, true, false, false }, { 0, 2, 0, 0 }, 40), QString());
        QCOMPARE(m_pLink->Writes(),
            (Writes { { 0x6000, 0x0D }, { 0x6001, 40 }, { 0x6002, 0x6041 }, { 0x6003, 0x6050 } }));
        // 3 is the tag of the last write, to 6003, acknowledged by its echo.
        QCOMPARE(capture.LastAckTag(), 3);
        QCOMPARE(capture.SampleBytes(), 6);
        QCOMPARE(capture.Period(), 40);
        QVERIFY(!m->IsStreamMode());

        // Stream mode is on as soon as Launch returns; the start write goes out later, hence the
        // QTRY.
        QVERIFY(capture.Launch());
        QVERIFY(m->IsStreamMode());
        QTRY_COMPARE(m_pLink->Writes().last(), qMakePair(0x6006, 1));
        // The manager is taken out of stream mode and drained here, so the stop write from Stop is
        // the last write the QTRY below waits for.
        m->SetStreamMode(false);
        QTRY_COMPARE_WITH_TIMEOUT(m->CurrentCmd().nWinType, int(WIN_NONE), 2000);

        capture.Stop();
        QVERIFY(!m->IsStreamMode());
        QTRY_COMPARE(m_pLink->Writes().last(), qMakePair(0x6006, 0));
    }

    // A step the drive leaves unanswered, or answers with a refusal, fails with
    // its own warning; the writes before it stay made.
    void unacknowledgedStepFails_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("silence") << false;
        QTest::newRow("refusal") << true;
    }

    void unacknowledgedStepFails()
    {
        QFETCH(bool, refuse);
        // With 6001 muted the period write is never echoed.
        m_pLink->listMuted = { 0x6001 };
        ScopeCapture capture(&m_nRequester);
        capture.SetModel(Model());
        Listen(capture);
        if (refuse) {
            // The refusal frame gets its CRC appended; it is delivered from the event loop once
            // the write to 6001 has gone out, judged by bytes 2 and 3 of the last sent frame. In
            // the silence row nothing answers, and the 100 ms timeout set in init ends the wait.
            QByteArray baRefusal = QByteArray::fromHex("018602");
            AppendCrc16(baRefusal);
            connect(m_pLink.get(), &ServoLink::sigWritten, this, [&, baRefusal] {
                if (m_pLink->listSent.last().mid(2, 2) == QByteArray::fromHex("6001"))
                    QTimer::singleShot(
                        0, m_pLink.get(), [&, baRefusal] { m_pLink->Deliver(baRefusal); });
            });
        }
        QCOMPARE(capture.Program({ true, false, false, false }, { 0, 0, 0, 0 }, 10),
            QString("开启监控采样周期异常！"));
        // The enable write made before the failing step stays, and nothing after the period is
        // written.
        QCOMPARE(m_pLink->Writes(), (Writes { { 0x6000, 1 }, { 0x6001, 10 } }));
        // After the failure the tag reads -1, not the tag of the enable write that was echoed.
        QCOMPARE(capture.LastAckTag(), -1);
        QVERIFY(!m->IsStreamMode());
    }

    // Only a write answer acknowledges, and only on its link's terms.
    void takeReply_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ack");
        // Six bytes plus a two-byte CRC; the bad-CRC row keeps seven of the eight bytes and
        // replaces the last with 'x'.
        QByteArray baEcho = QByteArray::fromHex("010660010019");
        AppendCrc16(baEcho);
        QByteArray baRead = QByteArray::fromHex("0103020019");
        AppendCrc16(baRead);
        QTest::newRow("serial echo") << int(COMM_MODBUS) << baEcho << true;
        QTest::newRow("serial echo, bad CRC") << int(COMM_MODBUS) << baEcho.left(7) + 'x' << false;
        QTest::newRow("serial read answer") << int(COMM_MODBUS) << baRead << false;
        // The CAN rows carry no CRC: eight bytes are an echo, four are too short.
        QTest::newRow("CAN echo") << int(COMM_CANBUS) << QByteArray::fromHex("0106600100190000")
                                  << true;
        QTest::newRow("CAN echo cut short")
            << int(COMM_CANBUS) << QByteArray::fromHex("01066001") << false;
    }

    // A new capture reports 7; a reply with tag 3 moves the tag to 3 only when it acknowledges, so
    // one column checks both the return value and the tag.
    void takeReply()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, reply);
        ScopeCapture capture(&m_nRequester);
        QCOMPARE(capture.LastAckTag(), 7);
        QTEST(capture.TakeReply(mode, 3, reply), "ack");
        QTEST(capture.LastAckTag() == 3, "ack");
    }

    // The serial stream, cut into sample sets of the capture's length.
    void decoderSerial()
    {
        // Channels 0 and 2 are 2 and 4 bytes wide, so a sample set is 6 bytes.
        ScopeChannels aChannels;
        aChannels[0] = { true, 2, 0.1, QString("I16") };
        aChannels[2] = { true, 4, 1.0, QString("I32") };
        ScopeStreamDecoder decoder;
        decoder.Start(aChannels, 6);
        const QByteArray baFrame = BuildScopeSerialFrame(aChannels, { 0x8000, 0, -65535, 0 });
        // Three bytes are not a whole frame; the rest plus a full frame then completes two.
        decoder.FeedSerial(baFrame.left(3));
        QCOMPARE(decoder.QueuedFrames(), 0);
        decoder.FeedSerial(baFrame.mid(3) + baFrame);
        QCOMPARE(decoder.QueuedFrames(), 2);
        const QList<ScopeSampleList> sets = decoder.TakeSamples(false);
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(0).size(), 2);
        QCOMPARE(sets.at(0).at(0).nChannel, 0);
        // 0x8000 read as I16 is -32768, times 0.1 gives -3276.8, compared loosely because the
        // product is not exact.
        QVERIFY(qFuzzyCompare(sets.at(0).at(0).dbValue, -3276.8));
        QCOMPARE(sets.at(0).at(1).nChannel, 2);
        QCOMPARE(sets.at(0).at(1).dbValue, -65535.0);
        QCOMPARE(decoder.QueuedFrames(), 0);

        // Paused: nothing taken, and toggling empties the queue.
        decoder.FeedSerial(baFrame);
        // Pausing drops the queued frame, and input fed while paused is neither queued nor
        // buffered.
        decoder.SetPaused(true);
        QCOMPARE(decoder.QueuedFrames(), 0);
        decoder.FeedSerial(baFrame);
        QCOMPARE(decoder.QueuedFrames(), 0);
        QVERIFY(decoder.Buffer().isEmpty());
        decoder.SetPaused(false);
        decoder.FeedSerial(baFrame);
        QCOMPARE(decoder.QueuedFrames(), 1);

        // A new start drops what was cut for the old layout.
        decoder.FeedSerial(baFrame.left(4));
        // Restarting with 2 sample bytes clears both the queue and the partial bytes fed just
        // before.
        decoder.Start(aChannels, 2);
        QCOMPARE(decoder.QueuedFrames(), 0);
        QVERIFY(decoder.Buffer().isEmpty());
        decoder.FeedSerial(baFrame);
        QCOMPARE(decoder.QueuedFrames(), 0); // six bytes is not this capture's length
    }

    // CAN frames: samples queued, the drive's request reported, nothing once stopped.
    void decoderCan()
    {
        // An I16 and an I32 channel, 6 sample bytes in each CAN frame.
        ScopeChannels aChannels;
        aChannels[0] = { true, 2, 1.0, QString("I16") };
        aChannels[1] = { true, 4, 1.0, QString("I32") };
        ScopeStreamDecoder decoder;
        decoder.Start(aChannels, 6);
        QVERIFY(!decoder.FeedCan(BuildScopeCanFrame(aChannels, { -2, -65535, 0, 0 })));
        // Second byte 6: values 0x0106 and 0x6006_0001, a sample set like any other.
        QVERIFY(!decoder.FeedCan(QByteArray::fromHex("0106600600010000")));
        // Only this frame makes FeedCan return true; the two before it are queued as samples.
        QVERIFY(decoder.FeedCan(QByteArray::fromHex("0165010100000000"))); // drive asks
        QCOMPARE(decoder.QueuedFrames(), 2);
        const QList<ScopeSampleList> sets = decoder.TakeSamples(true);
        QCOMPARE(sets.size(), 2);
        QCOMPARE(sets.at(0).at(0).dbValue, -2.0);
        QCOMPARE(sets.at(0).at(1).dbValue, -65535.0);
        // The first two bytes 01 06 are read as 0x0106, which is 262.
        QCOMPARE(sets.at(1).at(0).dbValue, 262.0);
        QCOMPARE(sets.at(1).at(1).dbValue, double(0x60060001));

        // After Stop, neither sample frames nor the request are taken, and the sample length is
        // back to 0.
        decoder.Stop();
        QVERIFY(!decoder.FeedCan(BuildScopeCanFrame(aChannels, { 1, 1, 0, 0 })));
        QVERIFY(!decoder.FeedCan(QByteArray::fromHex("0165010100000000")));
        QCOMPARE(decoder.QueuedFrames(), 0);
        QCOMPARE(decoder.SampleBytes(), 0);
    }

    // The whole file is read on the worker: when it has finished every
    // channel is there with its name and its values in order; a second load
    // waits for the first; the next file shows only its own channels.
    void loaderReadsEveryChannel()
    {
        // Speed gets 250 values, i plus 0.25, with a line break after each hundredth; Torque gets
        // two values with a trailing comma.
        QTemporaryDir dir;
        QByteArray baFile = "PlotCH,1,Speed\n";
        for (int i = 0; i < 250; ++i)
            baFile += QByteArray::number(i) + ".25" + ((i + 1) % 100 == 0 ? "\n" : ",");
        baFile += "\nPlotCH,3,Torque\n-3,2.5,\n";
        PlotFileLoader loader;
        QSignalSpy spyDone(&loader, &PlotFileLoader::sigFinished);
        QCOMPARE(
            loader.Load(WritePlotFile(dir, "a.csv", baFile)), PlotFileLoader::Outcome::Started);
        // A second Load while the first runs returns Busy and does not take its place.
        QVERIFY(loader.IsLoading());
        QCOMPARE(loader.Load(WritePlotFile(dir, "b.csv", "PlotCH,0,X\n")),
            PlotFileLoader::Outcome::Busy);
        QVERIFY(spyDone.wait(5000));
        QVERIFY(!loader.IsLoading());
        QVERIFY(loader.Succeeded());
        QCOMPARE(loader.Progress(), 1000);
        QCOMPARE(loader.Names(), (QStringList { "", "Speed", "", "Torque" }));
        QCOMPARE(loader.HasChannel(), (std::array<bool, 4> { false, true, false, true }));
        QCOMPARE(loader.Data(1).Size(), qint64(250));
        QCOMPARE(loader.Data(1).At(249), 249.25);
        QCOMPARE(loader.Data(3).Size(), qint64(2));
        QCOMPARE(loader.Data(3).At(0), -3.0);
        QCOMPARE(loader.Data(3).At(1), 2.5);

        // Reusing the name overwrites b.csv; channel 1 of the first file is then empty.
        QCOMPARE(loader.Load(WritePlotFile(dir, "b.csv", "PlotCH,2,Torque\n")),
            PlotFileLoader::Outcome::Started);
        QVERIFY(spyDone.wait(5000));
        QCOMPARE(loader.Names(), (QStringList { "", "", "Torque", "" }));
        QCOMPARE(loader.HasChannel(), (std::array<bool, 4> { false, false, true, false }));
        QCOMPARE(loader.Data(1).Size(), qint64(0));

        // A data row that does not read, found by the worker: refused whole.
        QCOMPARE(loader.Load(WritePlotFile(dir, "c.csv", "PlotCH,0,X\n1,2,\n3,x,\n")),
            PlotFileLoader::Outcome::Started);
        // The bad row is found by the worker, so the failure arrives with sigFinished, and no
        // channel is kept.
        QVERIFY(spyDone.wait(5000));
        QVERIFY(!loader.Succeeded());
        QCOMPARE(loader.ErrorText(), QString("第 3 行的数据不是数值：3,x,"));
        QCOMPARE(loader.HasChannel(), (std::array<bool, 4> {}));
    }

    // A cancelled load ends soon, with nothing of the file.
    void loaderCancels()
    {
        QTemporaryDir dir;
        // 20000 lines of 100 values each give the worker about two million values to read when
        // Cancel is called.
        QByteArray baFile = "PlotCH,0,A\n";
        const QByteArray baLine = QByteArray("1.25,").repeated(99) + "1.25\n";
        for (int i = 0; i < 20000; ++i)
            baFile += baLine;
        PlotFileLoader loader;
        QSignalSpy spyDone(&loader, &PlotFileLoader::sigFinished);
        QCOMPARE(
            loader.Load(WritePlotFile(dir, "big.csv", baFile)), PlotFileLoader::Outcome::Started);
        loader.Cancel();
        QVERIFY(spyDone.wait(5000));
        QVERIFY(loader.WasCancelled());
        QVERIFY(!loader.Succeeded());
        QCOMPARE(loader.HasChannel(), (std::array<bool, 4> {}));
        QCOMPARE(loader.Data(0).Size(), qint64(0));
    }

    void loaderRefusals_data()
    {
        // The outcome is held as an int so the enum needs no meta-type; an empty content marks the
        // row whose file is never written, and an empty error text is only checked for being
        // non-empty.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("error");
        QTest::newRow("no header")
            << QByteArray("1,2,\n") << int(PlotFileLoader::Outcome::ParseFailed)
            << QString("第 1 行：1,2,");
        QTest::newRow("channel 4")
            << QByteArray("PlotCH,4,X\n") << int(PlotFileLoader::Outcome::ParseFailed)
            << QString("第 1 行：PlotCH,4,X");
        QTest::newRow("missing file")
            << QByteArray() << int(PlotFileLoader::Outcome::OpenFailed) << QString();
    }

    // These refusals come back from Load itself: no loading is left running afterwards.
    void loaderRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString strPath
            = content.isEmpty() ? dir.filePath("none.csv") : WritePlotFile(dir, "bad.csv", content);
        PlotFileLoader loader;
        QTEST(int(loader.Load(strPath)), "outcome");
        QVERIFY(!loader.IsLoading());
        QVERIFY(!loader.ErrorText().isEmpty());
        if (!error.isEmpty())
            QCOMPARE(loader.ErrorText(), error);
    }
};

// Creates the application object and runs every private slot as a test function.
QTEST_MAIN(TstScopeParts)
#include "tst_scopeparts.moc"
