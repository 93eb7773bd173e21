/*
 * Unit tests for the oscilloscope sample stream, run without any widgets. They cover byte stuffing
 * and unstuffing, rebuilding STX/ETX frames from arbitrary chunks, and decoding register values by
 * type and coefficient. They also split serial and CAN sample frames into per-channel samples,
 * sort CAN frames into requests and samples, round-trip the drive-side frame builders, compute the
 * channel mask and read the monitor model from XML. Each data-driven test pairs a _data function
 * that adds rows with a test function that fetches them. No state is shared between tests: each
 * one builds its own assembler, channel list or document.
 */
#include "scopemodel.h"
#include "scopestream.h"

#include <QDomDocument>
#include <QtTest>

// Registers the enum as a metatype so that canClassification_data can use it as a QTest column
// type.
Q_DECLARE_METATYPE(ScopeCanFrameKind)

namespace {
// Derives the byte width from the type text through ScopeTypeWidth, so tests only name the type
// and coefficient; the coefficient defaults to 1.
STU_SCOPE_CHANNEL Channel(bool bEnabled, const QString& strType, double dbCoef = 1.0)
{
    STU_SCOPE_CHANNEL ch;
    ch.bEnabled = bEnabled;
    ch.strType = strType;
    ch.nWidth = ScopeTypeWidth(strType);
    ch.dbCoef = dbCoef;
    return ch;
}

// One assembler gets every chunk in order and all payloads land in one list, because the assembler
// keeps partial frames between Feed calls.
QList<QByteArray> FeedAll(
    ScopeFrameAssembler& assembler, const QList<QByteArray>& chunks, int nSampleBytes)
{
    QList<QByteArray> listOut;
    for (const QByteArray& ba : chunks)
        assembler.Feed(ba, nSampleBytes, listOut);
    return listOut;
}
} // namespace

// The sample stream without widgets: framing, decoding and the drive's side.
class TstScopeStream : public QObject
{
    Q_OBJECT
private slots:
    // An escape pair becomes one byte. An escape with an unknown follower is dropped together with
    // that follower, and a lone escape at the end is dropped.
    void unstuff_data()
    {
        QTest::addColumn<QByteArray>("stuffed");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("escaped stx")
            << QByteArray::fromHex("010406") << QByteArray::fromHex("0102");
        QTest::newRow("escaped etx")
            << QByteArray::fromHex("0407aa") << QByteArray::fromHex("03aa");
        QTest::newRow("escaped esc") << QByteArray::fromHex("0404") << QByteArray::fromHex("04");
        QTest::newRow("unknown follower dropped")
            << QByteArray::fromHex("aa0499bb") << QByteArray::fromHex("aabb");
        QTest::newRow("trailing esc dropped")
            << QByteArray::fromHex("aa04") << QByteArray::fromHex("aa");
        QTest::newRow("plain bytes")
            << QByteArray::fromHex("00ff05") << QByteArray::fromHex("00ff05");
    }
    void unstuff()
    {
        QFETCH(QByteArray, stuffed);
        QFETCH(QByteArray, plain);
        QCOMPARE(UnstuffScopePayload(stuffed), plain);
    }

    // All 256 byte values go in, so every byte that needs escaping is covered. The stuffed result
    // must hold no STX or ETX, otherwise a payload byte could end a frame early.
    void stuffRoundTrip()
    {
        QByteArray baAll;
        for (int i = 0; i < 256; ++i)
            baAll.append(char(i));
        const QByteArray baStuffed = StuffScopePayload(baAll);
        QVERIFY(!baStuffed.contains(kScopeStx));
        QVERIFY(!baStuffed.contains(kScopeEtx));
        QCOMPARE(UnstuffScopePayload(baStuffed), baAll);
    }

    // sampleBytes is the unstuffed payload length the assembler accepts. Bytes before an STX are
    // skipped, and a later STX restarts the frame. A payload of any other length is dropped, and
    // an unfinished frame stays in the buffer.
    void reassembly_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<int>("sampleBytes");
        QTest::addColumn<QList<QByteArray>>("payloads");
        QTest::addColumn<QByteArray>("rest");
        using L = QList<QByteArray>;
        const auto h = [](const char* psz) { return QByteArray::fromHex(psz); };
        QTest::newRow("stuffed payload")
            << L { h("0201040603") } << 2 << L { h("0102") } << QByteArray();
        QTest::newRow("latest stx before first etx")
            << L { h("0302aa02bbcc03") } << 2 << L { h("bbcc") } << QByteArray();
        // The first three chunks complete the payload 1122, while 02 33 has no ETX yet and is left
        // as the start of the next frame.
        QTest::newRow("split over replies")
            << L { h("02"), h("11"), h("2203"), h("0233") } << 2 << L { h("1122") } << h("0233");
        QTest::newRow("two frames in one chunk")
            << L { h("02aabb0302ccdd03") } << 2 << L { h("aabb"), h("ccdd") } << QByteArray();
        // The first payload aabbcc is three bytes against sampleBytes 2, so only 1122 survives.
        QTest::newRow("wrong length dropped")
            << L { h("02aabbcc0302112203") } << 2 << L { h("1122") } << QByteArray();
        QTest::newRow("no stx yet") << L { h("aa03bb") } << 2 << L {} << h("aa03bb");
    }
    void reassembly()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(int, sampleBytes);
        QFETCH(QList<QByteArray>, payloads);
        QFETCH(QByteArray, rest);
        // A fresh assembler per row keeps one row's leftover bytes out of the next.
        ScopeFrameAssembler assembler;
        QCOMPARE(FeedAll(assembler, chunks, sampleBytes), payloads);
        QCOMPARE(assembler.Buffer(), rest);
    }

    // STX plus 9998 bytes is 9999. One more byte reaches 10000, which is kept; the next byte goes
    // past the cap and clears the whole buffer.
    void reassemblyCap()
    {
        ScopeFrameAssembler assembler;
        QList<QByteArray> listOut;
        assembler.Feed(QByteArray(1, kScopeStx) + QByteArray(9998, 'x'), 2, listOut); // no end
        assembler.Feed(QByteArray(1, 'x'), 2, listOut);
        QCOMPARE(assembler.Buffer().size(), 10000); // at the cap, kept
        assembler.Feed(QByteArray(1, 'x'), 2, listOut);
        QVERIFY(assembler.Buffer().isEmpty()); // past it, emptied
        // The stream recovers with the next complete frame.
        assembler.Feed(QByteArray::fromHex("02123403"), 2, listOut);
        QCOMPARE(listOut, QList<QByteArray>({ QByteArray::fromHex("1234") }));
    }

    // Serial values arrive as 16-bit words, low word first for 32-bit types. For example, I32 0001
    // ffff gives 0xffff0001, which is -65535. Type text is matched exactly; text that is not a
    // known type decodes as a big-endian unsigned number.
    void decodeValue_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("coef");
        QTest::addColumn<double>("value");
        const auto h = [](const char* psz) { return QByteArray::fromHex(psz); };
        // 0x8000 as I16 is -32768, which times 0.1 gives -3276.8.
        QTest::newRow("I16 negative scaled") << h("8000") << "I16" << 0.1 << -3276.8;
        QTest::newRow("I16 minus two") << h("fffe") << "I16" << 1.0 << -2.0;
        QTest::newRow("U16") << h("8000") << "U16" << 1.0 << 32768.0;
        QTest::newRow("I32 low word first") << h("0001ffff") << "I32" << 1.0 << -65535.0;
        QTest::newRow("I32 short frame") << h("0001ff") << "I32" << 1.0 << 0.0;
        // The low word 0000 comes first and the high word ffff second, giving 0xffff0000, which is
        // 4294901760.
        QTest::newRow("U32") << h("0000ffff") << "U32" << 1.0 << 4294901760.0;
        QTest::newRow("type is case-sensitive") << h("fffe") << "i16" << 1.0 << 65534.0;
        QTest::newRow("unknown 4 bytes big-endian") << h("00010002") << "F32" << 1.0 << 65538.0;
        QTest::newRow("unknown too large") << h("80000000") << "F32" << 1.0 << 0.0;
        // A long type text is never cut down to a known one.
        QTest::newRow("long type text") << h("fffe") << "I16XXXXXXXXX" << 1.0 << 65534.0;
        QTest::newRow("missing coef") << h("0010") << "U16" << 0.0 << 0.0;
    }
    void decodeValue()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, type);
        QFETCH(double, coef);
        QFETCH(double, value);
        QCOMPARE(DecodeScopeValue(bytes, ParseRegType(type), coef), value);
    }

    // Disabled channels take no bytes in a serial payload. fff6 is I16 -10, which times 0.1 gives
    // -1.0 for channel 0. The U32 of channel 1 is skipped, and 0064 gives 100 for channel 2.
    void decodeSerialFrame()
    {
        // Channels 1 and 3 enabled with 16-bit signals, channel 2 off with a 32-bit one.
        const ScopeChannels aChannels = { Channel(true, "I16", 0.1), Channel(false, "U32"),
            Channel(true, "U16"), Channel(false, "I16") };
        const ScopeSampleList samples
            = DecodeSerialSampleFrame(QByteArray::fromHex("fff60064"), aChannels);
        QCOMPARE(samples.size(), 2);
        QCOMPARE(samples[0].nChannel, 0);
        QCOMPARE(samples[0].dbValue, -1.0);
        QCOMPARE(samples[1].nChannel, 2);
        QCOMPARE(samples[1].dbValue, 100.0);
        // A payload that ends early gives the samples it holds.
        QCOMPARE(DecodeSerialSampleFrame(QByteArray::fromHex("fff6"), aChannels).size(), 1);
    }

    // Unlike the serial frame, CAN offsets come from every channel's width, whether or not it is
    // enabled. The fourth channel would start at byte 8 and so yields no sample.
    void decodeCanFrame()
    {
        // All four channels at fixed offsets: 0, 2, 6, 8 (the fourth lies past 8 bytes).
        const ScopeChannels aChannels = { Channel(true, "I16"), Channel(true, "I32"),
            Channel(true, "U16", 0.5), Channel(true, "I16") };
        const ScopeSampleList samples = DecodeCanSampleFrame(QByteArray::fromHex("fffe"
                                                                                 "fffeffff"
                                                                                 "0010"),
            aChannels);
        QCOMPARE(samples.size(), 3);
        QCOMPARE(samples[0].dbValue, -2.0);
        QCOMPARE(samples[1].nChannel, 1);
        // CAN 32-bit values keep plain byte order: 0xfffeffff is -65537. The same bytes would
        // decode differently on the serial link, which puts the low word first.
        QCOMPARE(samples[1].dbValue, -65537.0); // plain big-endian fffeffff
        // 0x0010 is 16, which times 0.5 gives 8.
        QCOMPARE(samples[2].dbValue, 8.0);
    }

    // Only the exact eight-byte frame in the first row is a drive request. Changing its fourth or
    // last byte, or shortening it, makes it a sample set.
    void canClassification_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<ScopeCanFrameKind>("kind");
        const auto h = [](const char* psz) { return QByteArray::fromHex(psz); };
        QTest::newRow("drive request") << h("0165010100000000") << ScopeCanFrameKind::DriveRequest;
        // Anything else on the sample identifiers is a sample set, also when its
        // second byte is 3, 6 or 0x65 (the manager has already taken the echo
        // of the tool's own request out).
        QTest::newRow("other 0x65") << h("0165010200000000") << ScopeCanFrameKind::Samples;
        QTest::newRow("ask with more bytes") << h("0165010100000001") << ScopeCanFrameKind::Samples;
        QTest::newRow("short ask") << h("01650101") << ScopeCanFrameKind::Samples;
        QTest::newRow("looks like an echo") << h("0106600600010000") << ScopeCanFrameKind::Samples;
        QTest::newRow("looks like a read") << h("0103020001000000") << ScopeCanFrameKind::Samples;
        QTest::newRow("samples") << h("1234567800000000") << ScopeCanFrameKind::Samples;
        QTest::newRow("one byte") << h("12") << ScopeCanFrameKind::Samples;
    }
    void canClassification()
    {
        QFETCH(QByteArray, frame);
        QFETCH(ScopeCanFrameKind, kind);
        QCOMPARE(ClassifyScopeCanFrame(frame), kind);
    }

    // What the simulated drive sends decodes back to the values it meant.
    void driveSideRoundTrip()
    {
        // Expected values worked through: -2 times 0.1 is -0.2, 0x0302 is 770 and times 0.5 gives
        // 385, and 0x00040203 is 262659. qFuzzyCompare absorbs the rounding of the scaling.
        const ScopeChannels aChannels = { Channel(true, "I16", 0.1), Channel(true, "I32"),
            Channel(true, "U16", 0.5), Channel(true, "F32") };
        const std::array<qint64, 4> anRaw = { -2, -65535, 0x0302, 0x00040203 };
        const std::array<double, 4> adbWant = { -0.2, -65535.0, 385.0, 262659.0 };

        const QByteArray baSerial = BuildScopeSerialFrame(aChannels, anRaw);
        QCOMPARE(baSerial.front(), kScopeStx);
        QCOMPARE(baSerial.back(), kScopeEtx);
        ScopeFrameAssembler assembler;
        QList<QByteArray> listPayloads;
        // 12 is the payload size of these four channels: 2 + 4 + 2 + 4 bytes.
        assembler.Feed(baSerial, 12, listPayloads);
        QCOMPARE(listPayloads.size(), 1);
        const ScopeSampleList serial = DecodeSerialSampleFrame(listPayloads.first(), aChannels);
        QCOMPARE(serial.size(), 4);
        for (int k = 0; k < 4; ++k)
            QVERIFY2(qFuzzyCompare(serial[k].dbValue, adbWant[k]), qPrintable(QString::number(k)));

        // With the fourth channel off, the widths 2 + 4 + 2 fill exactly eight CAN data bytes.
        const ScopeChannels aCan = { Channel(true, "I16", 0.1), Channel(true, "I32"),
            Channel(true, "U16", 0.5), Channel(false, "I16") };
        const QByteArray baCan = BuildScopeCanFrame(aCan, anRaw);
        QCOMPARE(baCan.size(), 8);
        QCOMPARE(baCan.mid(2, 4), QByteArray::fromHex("ffff0001")); // -65535, big-endian
        const ScopeSampleList can = DecodeCanSampleFrame(baCan, aCan);
        QCOMPARE(can.size(), 3);
        for (int k = 0; k < 3; ++k)
            QVERIFY(qFuzzyCompare(can[k].dbValue, adbWant[k]));

        // The raw value is the value divided by the coefficient, so -0.2 / 0.1 gives -2. A value
        // past the type's range is clamped to the I16 maximum, 32767.
        QCOMPARE(ScopeRawFromValue(-0.2, RegType::I16, 0.1), qint64(-2));
        QCOMPARE(ScopeRawFromValue(1e6, RegType::I16, 1.0), qint64(32767));
    }

    // Channel k uses bit 2k for enabled and bit 2k+1 for a 32-bit type. For example, 0x19 is bit 0
    // (channel 1 on), bit 3 (channel 2 is I32) and bit 4 (channel 3 on).
    void channelMask_data()
    {
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("mask");
        QTest::newRow("1 I16 and 2 U32 on") << QList<bool> { true, true, false, false }
                                            << QStringList { "I16", "U32", "I16", "U16" } << 0x0D;
        QTest::newRow("1 and 3 on, 2 off with I32")
            << QList<bool> { true, false, true, false }
            << QStringList { "I16", "I32", "U16", "I16" }
            << 0x19; // width bit of channel 2 is set although it is off
        QTest::newRow("all 32-bit on") << QList<bool> { true, true, true, true }
                                       << QStringList { "I32", "U32", "I32", "U32" } << 0xFF;
    }
    void channelMask()
    {
        QFETCH(QList<bool>, enabled);
        QFETCH(QStringList, types);
        QFETCH(int, mask);
        const std::array<bool, 4> ab = { enabled[0], enabled[1], enabled[2], enabled[3] };
        const std::array<QString, 4> astr = { types[0], types[1], types[2], types[3] };
        // Copies the row lists into the fixed four-element arrays that ScopeChannelMask takes;
        // every row supplies exactly four entries.
        QCOMPARE(ScopeChannelMask(ab, astr), mask);
    }

    // The document mixes a comment, an unknown OTHER element, a childless TRIGGER and a duplicate
    // RENABLE id, so that the skipping and lookup rules are all exercised.
    void monitorModel()
    {
        QDomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral(
            "<MONITOR><!-- note --><CHANNELS><CHANNEL id='0' name='Spd' addr='6041H' type='I16' "
            "coef='0.1'/><OTHER/><CHANNEL addr='60h' type='U16'/></CHANNELS><TRIGGER/>"
            "<ADDRESSES><ADDR id='RENABLE' addr='6000H' val='5'/><ADDR id='RCTRLSTOP' "
            "addr='6006H' val='0000H'/><ADDR id='RENABLE' addr='6FFF'/></ADDRESSES></MONITOR>")));
        const QJsonArray model = BuildMonitorModel(doc.documentElement());
        QCOMPARE(model.size(), 3);
        // Model ids are child-node positions, and the comment takes position 0, so CHANNELS gets
        // id 1 while the comment itself is not in the model.
        QCOMPARE(model[0].toObject().value("id").toInt(), 1); // the comment is node 0
        QCOMPARE(model[1].toObject().value("name").toString(), QString("TRIGGER"));
        QVERIFY(!model[1].toObject().contains("data"));

        const QJsonArray channels = MonitorChannels(model);
        QCOMPARE(channels.size(), 2);
        // The trailing H of the address text is stripped, so 6041H becomes 6041.
        QCOMPARE(channels[0].toObject().value("addr").toString(), QString("6041"));
        QCOMPARE(channels[0].toObject().value("coef").toString(), QString("0.1"));
        // A channel without a name is labelled by its address in upper case. An empty object falls
        // back to # and the one-based index, so index 4 gives #5.
        QCOMPARE(ScopeChannelLabel(channels[1].toObject(), 1), QString("60H"));
        QCOMPARE(ScopeChannelLabel(QJsonObject(), 4), QString("#5"));

        // With two RENABLE entries, the first one (6000) wins over 6FFF.
        QCOMPARE(MonitorRegister(model, "RENABLE").value("addr").toString(), QString("6000"));
        QVERIFY(!MonitorRegister(model, "RENABLE").contains("val")); // only start/stop keep val
        QCOMPARE(MonitorRegister(model, "RCTRLSTOP").value("val").toString(), QString("0000"));
        // Asking for an id that is not in the model gives an empty object.
        QVERIFY(MonitorRegister(model, "RPERIOD").isEmpty());
    }
};

// GUI-less main, since no test here creates a widget.
QTEST_GUILESS_MAIN(TstScopeStream)
#include "tst_scopestream.moc"
