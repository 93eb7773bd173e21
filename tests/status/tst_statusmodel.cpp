/*
 * Tests the free functions behind the status page without any widgets. BuildStatusModel turns the
 * STATUS section into a JSON array of groups. UpdateWatchList keeps the list of ticked groups and
 * rows, and FindWatchTarget maps an entry to a register address and count. FormatStatusRange,
 * FormatStatusValue and DecodeSwitchStates turn numbers and reply payloads into text and lamp
 * states. ApplyStatusReply writes a decoded read reply back into the model. Frame builds read
 * replies the way the device sends them, so decoding runs through ReadServoReply.
 */
#include "servoframe.h"
#include "servoreply.h"
#include "statusmodel.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

// Status model: building from the STATUS section, watch-list upkeep, poll
// targets and reply decoding, all without widgets.
namespace {

// Comments and the OTHER element count as child nodes, so ids follow node positions. The groups
// are nodes 1..4 after the leading comment, and Running is node 2 of its group. The Odd group's
// style differs from checkgroup only in case.
const char* const kStatusXml = R"(<SERV name="T">
<STATUS>
  <!-- a comment counts as a child node -->
  <PARAMGROUP name="Run" style="checkgroup" addr="10A0h">
    <PARAM id="S0" name="Ready" mask="0001H"/>
    <!-- skipped, but counted -->
    <PARAM id="S1" name="Running" mask="0002H"/>
  </PARAMGROUP>
  <PARAMGROUP name="IO" style="iogroup" addr="4001H">
    <PARAM id="IO0" name="DI" mask="00F0H"/>
  </PARAMGROUP>
  <PARAMGROUP name="Values">
    <PARAM id="U0" name="Speed" addr="4010H" type="I16" coef="0.1" min="-100" max="100" unit="rpm"/>
    <OTHER/>
    <PARAM id="U1" name="Power" addr="4011h" type="U16" coef="10" min="5" max="20" unit="W"/>
    <PARAM id="U2" name="Pos" addr="4020H" type="I32" coef="1" min="0" max="10" unit="p"/>
  </PARAMGROUP>
  <PARAMGROUP name="Odd" style="CheckGroup" addr="4030H">
    <PARAM id="X" name="X" addr="4030H" type="U32" coef="0.01" min="0" max="1" unit=""/>
  </PARAMGROUP>
</STATUS>
</SERV>)";

// Returns an empty array if the XML does not parse.
QJsonArray Model(const char* pXml = kStatusXml)
{
    QDomDocument doc;
    if (!doc.setContent(QByteArray(pXml)))
        return {};
    return BuildStatusModel(doc.documentElement().firstChildElement(QStringLiteral("STATUS")));
}

// A watch entry as the page sends it; row −1 stands for a whole group or switch.
QVariantMap Tick(int nGroup, int nRow, const QString& strType, const QString& strStyle)
{
    return QVariantMap { { "groupId", nGroup }, { "row", nRow }, { "childType", strType },
        { "childStyle", strStyle } };
}

// A serial read reply carrying the payload, as the page reads it.
QByteArray Frame(const char* pHexPayload)
{
    // Payload bytes from hex; the byte-count field below is their length.
    const QByteArray baPayload = QByteArray::fromHex(pHexPayload);
    // Modbus read reply: slave 1, function 3, byte count, payload.
    QByteArray baFrame = QByteArray::fromHex("0103") + char(baPayload.size()) + baPayload;
    // The CRC makes the frame pass ReadServoReply's check; dropsBadReplies changes a byte
    // afterwards to fail it.
    AppendCrc16(baFrame);
    return baFrame;
}

ServoReply Reply(const char* pHexPayload)
{
    return ReadServoReply(COMM_MODBUS, Frame(pHexPayload));
}

// "groupId:row:checked" of every watch entry, in order.
QStringList Describe(const QList<QVariantMap>& listWatch)
{
    // One "groupId:row:checked" string per entry, with checked as 1 or 0.
    QStringList listOut;
    for (const QVariantMap& map : listWatch)
        listOut << QStringLiteral("%1:%2:%3")
                       .arg(map.value("groupId").toInt())
                       .arg(map.value("row").toInt())
                       .arg(map.value("checked").toBool() ? 1 : 0);
    return listOut;
}

} // namespace

class TstStatusModel : public QObject
{
    Q_OBJECT
private slots:
    void buildsGroupsWithNodeIndexIds()
    {
        const QJsonArray arrModel = Model();
        // Four groups, with ids 1..4 from their node positions.
        QCOMPARE(arrModel.size(), 4);
        QList<int> listIds;
        for (const QJsonValue& v : arrModel)
            listIds << v.toObject().value("id").toInt();
        QCOMPARE(listIds, (QList<int> { 1, 2, 3, 4 }));

        const QJsonObject objRun = arrModel.at(0).toObject();
        QCOMPARE(objRun.value("type").toString(), QString("group"));
        // The H or h suffix of the address is dropped, giving 10A0.
        QCOMPARE(objRun.value("addr").toString(), QString("10A0"));
        const QJsonArray arrRunItems = objRun.value("data").toArray();
        QCOMPARE(arrRunItems.size(), 2);
        const QJsonObject objRunning = arrRunItems.at(1).toObject();
        // Running gets id 2 because the comment before it is node 1.
        QCOMPARE(objRunning.value("id").toInt(), 2);
        QCOMPARE(objRunning.value("type").toString(), QString("switch"));
        QCOMPARE(objRunning.value("style").toString(), QString("checkgroup"));
        QCOMPARE(objRunning.value("data").toArray(), QJsonArray { false });
        const QJsonObject objExt = objRunning.value("extData").toArray().at(0).toObject();
        QCOMPARE(objExt.value("paramid").toString(), QString("S1"));
        // The mask keeps its digits without the H suffix.
        QCOMPARE(objExt.value("mask").toString(), QString("0002"));

        const QJsonObject objIo
            = arrModel.at(1).toObject().value("data").toArray().at(0).toObject();
        // One state per set bit of mask 00F0, so four, all false at first.
        QCOMPARE(objIo.value("data").toArray(), (QJsonArray { false, false, false, false }));
        QCOMPARE(objIo.value("extData").toArray().at(0).toObject().value("mask").toString(),
            QString("00F0"));
    }

    void buildsTableRows()
    {
        const QJsonArray arrModel = Model();
        const QJsonObject objItem
            = arrModel.at(2).toObject().value("data").toArray().at(0).toObject();
        QCOMPARE(objItem.value("type").toString(), QString("table"));
        QCOMPARE(objItem.value("style").toString(), QString("listgroup"));
        const QJsonObject objData = objItem.value("data").toObject();
        // Seven columns: id, name, address, type, minimum, maximum and current value.
        QCOMPARE(objData.value("headers").toArray().size(), 7);
        const QJsonArray arrContents = objData.value("contents").toArray();
        QCOMPARE(arrContents.size(), 3);
        // Limits are scaled by coef: −100 × 0.1 prints as −10.000rpm and 5 × 10 as 50W; the value
        // column starts empty.
        QCOMPARE(arrContents.at(0).toArray(),
            (QJsonArray { "U0", "Speed", "4010", "I16", "-10.000rpm", "10.000rpm", "" }));
        QCOMPARE(arrContents.at(1).toArray(),
            (QJsonArray { "U1", "Power", "4011", "U16", "50W", "200W", "" }));
        // The raw address, coef and limits are kept as written for later decoding.
        const QJsonObject objExt = objData.value("extData").toArray().at(1).toObject();
        QCOMPARE(objExt.value("addr").toString(), QString("4011"));
        QCOMPARE(objExt.value("coef").toString(), QString("10"));
        QCOMPARE(objExt.value("min").toString(), QString("5"));

        // A style that is not exactly checkgroup or iogroup makes a table group.
        const QJsonObject objOdd = arrModel.at(3).toObject();
        // A non-exact style turns the group into a table group with no group address.
        QVERIFY(!objOdd.contains("addr"));
        QCOMPARE(objOdd.value("data").toArray().at(0).toObject().value("type").toString(),
            QString("table"));
    }

    void ioLampBits_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QList<int>>("bits");
        // Set bits of the hex mask, highest first; 00F0 gives 7, 6, 5, 4.
        QTest::newRow("00F0") << "00F0" << QList<int> { 7, 6, 5, 4 };
        QTest::newRow("8001") << "8001" << QList<int> { 15, 0 };
        QTest::newRow("single") << "1" << QList<int> { 0 };
        // A zero mask and text that is not hex both give no bits.
        QTest::newRow("zero") << "0" << QList<int> {};
        QTest::newRow("not hex") << "zz" << QList<int> {};
    }
    void ioLampBits()
    {
        QFETCH(QString, mask);
        QFETCH(QList<int>, bits);
        QCOMPARE(IoLampBits(mask), bits);
    }

    void formatsRange_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("text");
        // A coef with a fraction prints three decimals: −100 × 0.1 is −10.000.
        QTest::newRow("decimal coef") << "-100"
                                      << "0.1"
                                      << "-10.000rpm";
        QTest::newRow("integer coef") << "5"
                                      << "10"
                                      << "50rpm";
        // The unsigned 32-bit maximum prints whole, without wrapping.
        QTest::newRow("u32 max") << "4294967295"
                                 << "1"
                                 << "4294967295rpm";
        // A value that is not a number counts as 0.
        QTest::newRow("not a number") << "x"
                                      << "1"
                                      << "0rpm";
    }
    void formatsRange()
    {
        QFETCH(QString, value);
        QFETCH(QString, coef);
        QFETCH(QString, text);
        QCOMPARE(FormatStatusRange(value, coef, "rpm"), text);
    }

    void decodesTableValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("text");
        // ff38 as I16 is −200, times 0.01 gives −2.00; the decimals follow the coef. As U16 the
        // same bytes are 65336.
        QTest::newRow("I16 scaled") << "I16"
                                    << "0.01" << QByteArray::fromHex("ff38") << "-2.00u";
        QTest::newRow("U16") << "U16"
                             << "1" << QByteArray::fromHex("ff38") << "65336u";
        // 32-bit values come low word first: 0002 then 0001 make 0x00010002, 65538.
        QTest::newRow("I32 low word first") << "I32"
                                            << "1" << QByteArray::fromHex("00020001") << "65538u";
        // fffe then ffff make 0xfffffffe, which is −2 as I32 and 4294967294 as U32.
        QTest::newRow("I32 negative") << "I32"
                                      << "1" << QByteArray::fromHex("fffeffff") << "-2u";
        QTest::newRow("U32") << "U32"
                             << "1" << QByteArray::fromHex("fffeffff") << "4294967294u";
        // 4294967295 × 10 is 42949672950, beyond 32 bits, and prints whole.
        QTest::newRow("U32 times 10 does not wrap")
            << "U32"
            << "10" << QByteArray::fromHex("ffffffff") << "42949672950u";
        // Four bytes for a 16-bit type are read as one big-endian hex number, without word swap:
        // 00010002 is 65538.
        QTest::newRow("I16 with 4 bytes is plain hex")
            << "I16"
            << "1" << QByteArray::fromHex("00010002") << "65538u";
        QTest::newRow("unknown type") << "H16"
                                      << "1" << QByteArray::fromHex("00ff") << "255u";
        // ffffffff read as plain hex for I16 comes out as 0.
        QTest::newRow("plain hex too wide") << "I16"
                                            << "1" << QByteArray::fromHex("ffffffff") << "0u";
        QTest::newRow("empty payload") << "U16"
                                       << "1" << QByteArray() << "0u";
        // 3 × 0.5 prints as 1.5, one decimal like the coef.
        QTest::newRow("half coef") << "I16"
                                   << "0.5" << QByteArray::fromHex("0003") << "1.5u";
    }
    void decodesTableValue()
    {
        QFETCH(QString, type);
        QFETCH(QString, coef);
        QFETCH(QByteArray, payload);
        QFETCH(QString, text);
        const QJsonObject objRow { { "type", type }, { "coef", coef }, { "unit", "u" },
            { "regType", int(ParseRegType(type)) } };
        QCOMPARE(FormatStatusValue(objRow, payload), text);
    }

    void decodesSwitchStates_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QJsonArray>("states");
        // checkgroup: true when payload AND mask is non-zero; 0003 AND 0002 is set, 0003 AND 0004
        // is not.
        QTest::newRow("check on") << "checkgroup"
                                  << "0002" << QByteArray::fromHex("0003") << QJsonArray { true };
        QTest::newRow("check off") << "checkgroup"
                                   << "0004" << QByteArray::fromHex("0003") << QJsonArray { false };
        // iogroup: one state per mask bit, highest first; 0x0090 has bits 7 and 4 set among 7..4.
        QTest::newRow("io bits 7..4")
            << "iogroup"
            << "00F0" << QByteArray::fromHex("0090") << QJsonArray { true, false, false, true };
        // Mask 0F00 with payload 0500 reads bits 11..8 as 0101.
        QTest::newRow("io high byte")
            << "iogroup"
            << "0F00" << QByteArray::fromHex("0500") << QJsonArray { false, true, false, true };
    }
    void decodesSwitchStates()
    {
        QFETCH(QString, style);
        QFETCH(QString, mask);
        QFETCH(QByteArray, payload);
        QFETCH(QJsonArray, states);
        QCOMPARE(DecodeSwitchStates(style, mask, payload), states);
    }

    void watchListSequences_data()
    {
        QTest::addColumn<QList<QVariantMap>>("ticks");
        QTest::addColumn<QList<bool>>("checks");
        QTest::addColumn<QStringList>("watch");
        const QString t = "table", l = "listgroup", s = "switch", c = "checkgroup";
        // Unticking a row removes its entry, and ticking it again appends it at the end.
        QTest::newRow("tick, untick, tick a row ends last") << QList<QVariantMap> {
            Tick(3, 0, t, l), Tick(3, 2, t, l), Tick(3, 0, t, l), Tick(3, 0, t, l)
        } << QList<bool> { true, true, false, true } << QStringList { "3:2:1", "3:0:1" };
        // Unticking the table box (row −1) keeps its rows but marks them unchecked; rows of
        // another group are unaffected.
        QTest::newRow("table box off and on keeps rows") << QList<QVariantMap> {
            Tick(3, 1, t, l), Tick(3, 2, t, l), Tick(3, -1, t, l), Tick(5, 0, t, l)
        } << QList<bool> { true, true, false, true } << QStringList { "3:1:0", "3:2:0", "5:0:1" };
        // Ticking the box again marks its kept rows checked.
        QTest::newRow("table box on again resumes")
            << QList<QVariantMap> { Tick(3, 1, t, l), Tick(3, -1, t, l), Tick(3, -1, t, l) }
            << QList<bool> { true, false, true } << QStringList { "3:1:1" };
        // A switch ticked on, off and on keeps a single entry.
        QTest::newRow("switch on, off, on keeps one entry")
            << QList<QVariantMap> { Tick(1, -1, s, c), Tick(1, -1, s, c), Tick(1, -1, s, c) }
            << QList<bool> { true, false, true } << QStringList { "1:-1:1" };
        // Unticking anything not in the list adds nothing.
        QTest::newRow("switch off first adds nothing")
            << QList<QVariantMap> { Tick(1, -1, s, c), Tick(3, 4, t, l) }
            << QList<bool> { false, false } << QStringList {};
        // A switch entry and a row entry of the same group id are separate entries.
        QTest::newRow("row tick beside a switch entry of the same id")
            << QList<QVariantMap> { Tick(1, -1, s, c), Tick(1, 0, t, l) }
            << QList<bool> { true, true } << QStringList { "1:-1:1", "1:0:1" };
    }
    void watchListSequences()
    {
        QFETCH(QList<QVariantMap>, ticks);
        QFETCH(QList<bool>, checks);
        QFETCH(QStringList, watch);
        QList<QVariantMap> listWatch;
        for (int i = 0; i < ticks.size(); ++i)
            UpdateWatchList(listWatch, checks.at(i), ticks.at(i));
        QCOMPARE(Describe(listWatch), watch);
    }

    void findsWatchTargets_data()
    {
        QTest::addColumn<QVariantMap>("entry");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("style");
        // Switch groups read one register at the group address.
        QTest::newRow("switch group")
            << Tick(1, -1, "switch", "checkgroup") << true << "10A0" << 1 << "checkgroup";
        QTest::newRow("io group") << Tick(2, -1, "switch", "iogroup") << true << "4001" << 1
                                  << "iogroup";
        QTest::newRow("16-bit row")
            << Tick(3, 1, "table", "listgroup") << true << "4011" << 1 << "listgroup";
        // I32 and U32 rows read two registers.
        QTest::newRow("32-bit row")
            << Tick(3, 2, "table", "listgroup") << true << "4020" << 2 << "listgroup";
        // The style comes from the model, not from the entry: group 2 is iogroup.
        QTest::newRow("style changed with the model")
            << Tick(2, -1, "switch", "checkgroup") << true << "4001" << 1 << "iogroup";
        QTest::newRow("row past the table")
            << Tick(3, 3, "table", "listgroup") << false << "" << 0 << "";
        // No group has id 0, since node 0 of STATUS is the comment.
        QTest::newRow("no such group")
            << Tick(0, -1, "switch", "checkgroup") << false << "" << 0 << "";
        // The entry type must match the group: a switch entry on a table group fails, and so does
        // the reverse.
        QTest::newRow("switch entry on a table group")
            << Tick(3, -1, "switch", "checkgroup") << false << "" << 0 << "";
        QTest::newRow("row entry on a switch group")
            << Tick(1, 0, "table", "listgroup") << false << "" << 0 << "";
    }
    void findsWatchTargets()
    {
        QFETCH(QVariantMap, entry);
        QFETCH(bool, found);
        QFETCH(QString, addr);
        QFETCH(int, count);
        QFETCH(QString, style);
        STU_STATUS_TARGET stuTarget;
        QCOMPARE(FindWatchTarget(Model(), entry, stuTarget), found);
        if (found) {
            QCOMPARE(stuTarget.strAddr, addr);
            QCOMPARE(stuTarget.nCount, count);
            QCOMPARE(stuTarget.strChildStyle, style);
        }
    }

    void appliesReplies()
    {
        QJsonArray arrModel = Model();
        STU_STATUS_CTL stuRow { 3, "table", "listgroup", 0 };
        // The return value is the group's position in the array: group id 3 is at 2. fff6 is −10,
        // times 0.1 gives −1.0rpm.
        QCOMPARE(ApplyStatusReply(arrModel, stuRow, Reply("fff6")), 2);
        const auto cell = [&](int nRow) {
            return arrModel.at(2)
                .toObject()
                .value("data")
                .toArray()
                .at(0)
                .toObject()
                .value("data")
                .toObject()
                .value("contents")
                .toArray()
                .at(nRow)
                .toArray()
                .at(6)
                .toString();
        };
        QCOMPARE(cell(0), QString("-1.0rpm"));
        // Only the row in the request is written.
        QCOMPARE(cell(1), QString()); // not read yet

        STU_STATUS_CTL stuRun { 1, "switch", "checkgroup", -1 };
        // Reply 0002 sets Running (mask 0002) and clears Ready (mask 0001).
        QCOMPARE(ApplyStatusReply(arrModel, stuRun, Reply("0002")), 0);
        const QJsonArray arrItems = arrModel.at(0).toObject().value("data").toArray();
        QCOMPARE(arrItems.at(0).toObject().value("data").toArray(), QJsonArray { false });
        QCOMPARE(arrItems.at(1).toObject().value("data").toArray(), QJsonArray { true });

        STU_STATUS_CTL stuIo { 2, "switch", "iogroup", -1 };
        // 00a0 under mask 00F0 gives bits 7..4 as 1010.
        QCOMPARE(ApplyStatusReply(arrModel, stuIo, Reply("00a0")), 1);
        QCOMPARE(arrModel.at(1)
                     .toObject()
                     .value("data")
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("data")
                     .toArray(),
            (QJsonArray { true, false, true, false }));
    }

    void dropsBadReplies_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("frame");
        // Function 83 is the Modbus exception reply to function 3.
        QByteArray baException = QByteArray::fromHex("018302");
        AppendCrc16(baException);
        QByteArray baBadCrc = Frame("0001");
        // Byte 4 is part of the payload; changing it after the CRC was appended breaks the check.
        baBadCrc[4] = char(0x02);
        // A six-byte frame with no room for its CRC.
        QTest::newRow("short frame") << 3 << 0 << QByteArray::fromHex("010301000000");
        QTest::newRow("bad crc") << 3 << 0 << baBadCrc;
        QTest::newRow("exception") << 3 << 0 << baException;
        QTest::newRow("no answer") << 3 << 0 << QByteArray();
        QTest::newRow("negative group") << -1 << 0 << Frame("0001");
        QTest::newRow("unknown group") << 9 << 0 << Frame("0001");
        QTest::newRow("row past the table") << 3 << 3 << Frame("0001");
    }
    void dropsBadReplies()
    {
        QFETCH(int, group);
        QFETCH(int, row);
        QFETCH(QByteArray, frame);
        QJsonArray arrModel = Model();
        const QJsonArray arrBefore = arrModel;
        STU_STATUS_CTL stuStatus { group, "table", "listgroup", row };
        // Every bad case returns −1 and leaves the model exactly as it was.
        QCOMPARE(ApplyStatusReply(arrModel, stuStatus, ReadServoReply(COMM_MODBUS, frame)), -1);
        QCOMPARE(arrModel, arrBefore);
    }
};

// No widgets are used, so no QApplication is created.
QTEST_APPLESS_MAIN(TstStatusModel)
#include "tst_statusmodel.moc"
