/*
 * Tests the debug page model. BuildAdjustModel turns an ADJUST XML element into a QJsonArray of
 * groups and parameter items. FindNodeByPath reaches items by path strings and SetNodeData changes
 * them, while CarryAdjustState moves the page state into a model rebuilt in another language.
 * Further tests cover control conversions, edit coefficient scaling, check box and list data
 * texts, and the values a change writes. Replies read through ReadServoReply are decoded as read
 * answers, write acknowledgements and failure messages. Model() builds a fresh model on each call,
 * so tests compare against it as an untouched copy.
 */
#include "dubegmodel.h"
#include "servoframe.h"
#include "servolanguage.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QDomDocument>
#include <QtTest>

namespace {

// A comment before the first group and inside the second, every control kind,
// addresses with H/h marks, and the awkward shapes an edited file can take.
const char* const kAdjustXml = R"(<ADJUST>
  <!-- a comment takes index 0 -->
  <PARAMGROUP name="G1">
    <PARAM name="speed" addr="5013H" coef="0.1"/>
    <!-- a comment takes index 1 -->
    <PARAM name="enable" addr="2001h"><SWITCH off="0-Stop" on="1-Run"/></PARAM>
    <PARAM name="mode" addr="50H10"><OPTION name="A" val="10"/><OPTION name="B" val="20"/><OPTION name="C" val="30"/></PARAM>
    <PARAM name="reset" addr="5024H" pas="true"><BUTTON name="Init" val="1"/></PARAM>
  </PARAMGROUP>
  <OTHER/>
  <PARAMGROUP name="G2">
    <PARAM name="mixed" addr="5030"><BUTTON name="Go" val="5"/><OPTION name="X" val="1"/><SWITCH off="0-a" on="1-b"/></PARAM>
    <PARAM name="list then junk" addr="5031"><OPTION name="P" val="7"/><NOTE/><OPTION name="Q" val="8"/><NOTE/></PARAM>
    <PARAM name="unknown" addr="5032"><NOTE/></PARAM>
    <PARAM name="after unknown" addr="5033"><BUTTON name="Do" val="3"/></PARAM>
  </PARAMGROUP>
</ADJUST>)";

// Parses kAdjustXml afresh on each call. setContent drops whitespace-only text, so only elements
// and comments count as child nodes.
QJsonArray Model()
{
    QDomDocument doc;
    doc.setContent(QByteArray(kAdjustXml));
    return BuildAdjustModel(doc.documentElement());
}

// Hex to bytes with a CRC16 appended; QByteArray::fromHex skips the spaces some rows put in their
// hex for reading.
QByteArray WithCrc(const char* hex)
{
    QByteArray ba = QByteArray::fromHex(hex);
    AppendCrc16(ba);
    return ba;
}

} // namespace

// The debug model built from ADJUST, its paths, and the conversions of its controls.
class TstDubegModel : public QObject
{
    Q_OBJECT
private slots:
    void groupsTakeTheirIndexAmongAllChildNodes()
    {
        // Ids are positions among all children of ADJUST: the comment is 0, G1 is 1, OTHER is 2
        // and G2 is 3. Only groups become entries, but they keep these numbers.
        const QJsonArray model = Model();
        QCOMPARE(model.size(), 2);
        QCOMPARE(model.at(0).toObject().value("id").toInt(), 1);
        QCOMPARE(model.at(1).toObject().value("id").toInt(), 3);
        QCOMPARE(model.at(1).toObject().value("type").toString(), QString("group"));
    }

    void items_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("val");
        // Item ids count the same way within a group: speed 0, the comment 1, enable 2, mode 3,
        // reset 4. An edit's data starts as "0".
        QTest::newRow("edit") << "||1|0"
                              << "edit"
                              << "5013"
                              << "0" << QString();
        // A switch gives "state;off,on" with state 0.
        QTest::newRow("checkbox after a comment") << "||1|2"
                                                  << "checkbox"
                                                  << "2001"
                                                  << "0;0-Stop,1-Run" << QString();
        // An H anywhere in addr is dropped: 50H10 becomes 5010, 5013H becomes 5013 and 2001h
        // becomes 2001. A list puts "state;names" in data and its values in val.
        QTest::newRow("combobox, H inside") << "||1|3"
                                            << "combobox"
                                            << "5010"
                                            << "0;A,B,C"
                                            << "10,20,30";
        // A button's caption goes in data and its value in val.
        QTest::newRow("button") << "||1|4"
                                << "button"
                                << "5024"
                                << "Init"
                                << "1";
        // When an item has several control kinds, the first child decides and later children are
        // ignored.
        QTest::newRow("mixed kinds: first wins") << "||3|0"
                                                 << "button"
                                                 << "5030"
                                                 << "Go"
                                                 << "5";
        // Non-OPTION children inside a list are skipped without ending it, so Q after a NOTE still
        // counts.
        QTest::newRow("list not ended by an option") << "||3|1"
                                                     << "combobox"
                                                     << "5031"
                                                     << "0;P,Q"
                                                     << "7,8";
        // With no known control the item still exists with its address, but it has no type, data
        // or val. The next item is unaffected.
        QTest::newRow("no known kind") << "||3|2" << QString() << "5032" << QString() << QString();
        QTest::newRow("item after the unknown one") << "||3|3"
                                                    << "button"
                                                    << "5033"
                                                    << "Do"
                                                    << "3";
    }
    void items()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QFETCH(QString, addr);
        QFETCH(QString, data);
        QFETCH(QString, val);
        QJsonObject node;
        QVERIFY(FindNodeByPath(Model(), path, node));
        QCOMPARE(node.value("type").toString(), type);
        QCOMPARE(node.value("addr").toString(), addr);
        QCOMPARE(node.value("data").toString(), data);
        QCOMPARE(node.value("val").toString(), val);
    }

    // Switching the language builds the model anew from the file: names and
    // captions in the new language, with the values, switch states and list
    // choices the page held, and the same values written.
    void languageSwitchKeepsState()
    {
        // Only some elements have _en attributes, so the test also covers falling back to the
        // Chinese text.
        const QByteArray xml = R"(<ADJUST><PARAMGROUP name="点动" name_en="Jog">
            <PARAM name="速度" name_en="Speed" addr="5001H" coef="1"/>
            <PARAM name="使能" name_en="Enable" addr="5000H">
              <SWITCH off="0-关闭" off_en="0-Off" on="1-使能"/></PARAM>
            <PARAM name="模式" addr="5010H"><OPTION name="手动" name_en="Manual" val="0"/>
              <OPTION name="自动" name_en="Auto" val="1"/></PARAM>
            <PARAM name="正转" addr="5003H"><BUTTON name="正转" name_en="Forward" val="1"/></PARAM>
            </PARAMGROUP></ADJUST>)";
        QDomDocument doc;
        QVERIFY(doc.setContent(xml));
        QJsonArray current = BuildAdjustModel(doc.documentElement());
        // Page state: edit 1234, switch on, list choice 1.
        QVERIFY(SetNodeData(current, "|0|0", "1234"));
        QVERIFY(SetNodeData(current, "|0|1", "1;0-关闭,1-使能"));
        QVERIFY(SetNodeData(current, "|0|2", "1;手动,自动"));

        // The language is global, so it is set back to Chinese right after the rebuild, leaving
        // later tests unaffected.
        SetCurrentServoLanguage(ServoLanguage::English);
        const QJsonArray fresh = BuildAdjustModel(doc.documentElement());
        SetCurrentServoLanguage(ServoLanguage::Chinese);
        // CarryAdjustState takes names and captions from fresh, and states and edit values from
        // current.
        const QJsonArray carried = CarryAdjustState(current, fresh);

        QJsonObject node;
        QVERIFY(FindNodeByPath(carried, "|0", node));
        QCOMPARE(node.value("name").toString(), QString("Jog"));
        QVERIFY(FindNodeByPath(carried, "|0|0", node));
        QCOMPARE(node.value("name").toString(), QString("Speed"));
        QCOMPARE(node.value("data").toString(), QString("1234"));
        QVERIFY(FindNodeByPath(carried, "|0|1", node));
        // The on caption has no English form, so the carried text mixes the English off with the
        // Chinese on.
        QCOMPARE(node.value("data").toString(), QString("1;0-Off,1-使能")); // no English "on"
        int nValue = -1;
        // The carried data, in mixed language, still yields off's value, 0, for an untick.
        QVERIFY(CheckWriteValue(node.value("data").toString(), "0;0-Off,1-使能", nValue));
        QCOMPARE(nValue, 0);
        QVERIFY(FindNodeByPath(carried, "|0|2", node));
        // With no name_en the Chinese name stays, while the option captions switch.
        QCOMPARE(node.value("name").toString(), QString("模式")); // no English name
        QCOMPARE(node.value("data").toString(), QString("1;Manual,Auto"));
        QVERIFY(FindNodeByPath(carried, "|0|3", node));
        QCOMPARE(node.value("data").toString(), QString("Forward"));
        QCOMPARE(node.value("val").toString(), QString("1"));
    }

    void protectionAndCoefAreCarried()
    {
        QJsonObject node;
        // pas="true" in the XML is carried as psw "true". The edit keeps its coef as text and has
        // no val key.
        QVERIFY(FindNodeByPath(Model(), "||1|4", node));
        QCOMPARE(node.value("psw").toString(), QString("true"));
        QVERIFY(FindNodeByPath(Model(), "||1|0", node));
        QCOMPARE(node.value("coef").toString(), QString("0.1"));
        QVERIFY(!node.contains("val"));
    }

    void setNodeDataReachesOnlyThatNode()
    {
        QJsonArray model = Model();
        // Setting "||3|1" leaves its neighbour in the same group, and the list of the same shape
        // in G1, as built.
        QVERIFY(SetNodeData(model, "||3|1", "1;P,Q"));
        QJsonObject node;
        QVERIFY(FindNodeByPath(model, "||3|1", node));
        QCOMPARE(node.value("data").toString(), QString("1;P,Q"));
        QVERIFY(FindNodeByPath(model, "||1|3", node));
        QCOMPARE(node.value("data").toString(), QString("0;A,B,C"));
        QVERIFY(FindNodeByPath(model, "||3|0", node));
        QCOMPARE(node.value("data").toString(), QString("Go"));
    }

    void pathsThatNameNothing_data()
    {
        QTest::addColumn<QString>("path");
        // Paths name nothing when they are empty, the root alone, a comment's index, past the last
        // item, below an item, or not a number.
        QTest::newRow("root") << "|";
        QTest::newRow("empty") << "";
        QTest::newRow("comment's index") << "||0";
        QTest::newRow("no such item") << "||1|9";
        QTest::newRow("below an item") << "||1|0|0";
        QTest::newRow("not a number") << "||x";
    }
    void pathsThatNameNothing()
    {
        QFETCH(QString, path);
        QJsonArray model = Model();
        QJsonObject node;
        QVERIFY(!FindNodeByPath(model, path, node));
        QVERIFY(!SetNodeData(model, path, "1"));
        // A failed SetNodeData must leave the whole model equal to a fresh one.
        QCOMPARE(model, Model());
    }

    void editDisplay_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("shown");
        // Shown text is data times coef: 150 × 0.1 = 15 and 1234 × 0.01 = 12.34.
        QTest::newRow("coef 0.1") << "150"
                                  << "0.1"
                                  << "15";
        QTest::newRow("coef 0.01") << "1234"
                                   << "0.01"
                                   << "12.34";
        // Six significant digits, in exponent form when needed: 1234567 shows as 1.23457e+06.
        QTest::newRow("six digits") << "1234567"
                                    << "1"
                                    << "1.23457e+06";
        // A missing or zero coef shows nothing rather than the raw value.
        QTest::newRow("no coef shows nothing") << "150"
                                               << ""
                                               << "";
        QTest::newRow("zero coef shows nothing") << "150"
                                                 << "0"
                                                 << "";
    }
    void editDisplay()
    {
        QFETCH(QString, data);
        QFETCH(QString, coef);
        QFETCH(QString, shown);
        QCOMPARE(EditDisplayText(data, coef), shown);
    }

    void editEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("raw");
        const int ok = int(EditEntry::Ok), bad = int(EditEntry::BadCoef),
                  range = int(EditEntry::OutOfRange);
        // The raw value is the entry divided by coef: 20 / 0.1 = 200.
        QTest::newRow("20 at 0.1") << "20"
                                   << "0.1" << ok << 200;
        // 1 / 0.3 = 3.33; adding 0.5 gives 3.83, which is cut to 3.
        QTest::newRow("1 at 0.3 rounds by +0.5 and cut") << "1"
                                                         << "0.3" << ok << 3;
        QTest::newRow("empty is 0") << ""
                                    << "0.1" << ok << 0;
        // 65535 still fits; 10000 / 0.1 = 100000 is beyond 16 bits.
        QTest::newRow("top of a register") << "65535"
                                           << "1" << ok << 65535;
        QTest::newRow("coef missing") << "20"
                                      << "" << bad << -1;
        QTest::newRow("coef 0") << "20"
                                << "0" << bad << -1;
        QTest::newRow("coef not a number") << "20"
                                           << "x" << bad << -1;
        QTest::newRow("scaled beyond 16 bits") << "10000"
                                               << "0.1" << range << -1;
        // A number beyond int range is OutOfRange, not a parse failure.
        QTest::newRow("entry beyond int") << "99999999999"
                                          << "1" << range << -1;
    }
    void editEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, coef);
        QFETCH(int, result);
        QFETCH(int, raw);
        // nRaw starts at -1 and the failing rows expect -1, so a failed conversion must leave it
        // unwritten.
        int nRaw = -1;
        QCOMPARE(int(EditEntryToRaw(entry, coef, nRaw)), result);
        QCOMPARE(nRaw, raw);
    }

    void writtenValues()
    {
        int n = -1;
        // CaptionValue takes the number before the first '-', so "12-Fast-mode" gives 12. A text
        // without a dash, or an empty one, fails.
        QVERIFY(CaptionValue("1-Run", n) && n == 1);
        QVERIFY(CaptionValue("12-Fast-mode", n) && n == 12);
        QVERIFY(!CaptionValue("Run", n));
        QVERIFY(!CaptionValue("", n));
        // ComboValue picks the value at an index in a comma list: index 1 of 10,20,30 is 20. An
        // index past the end, a non-number there, or a negative index fails.
        QVERIFY(ComboValue("10,20,30", 1, n) && n == 20);
        QVERIFY(!ComboValue("5", 1, n));
        QVERIFY(!ComboValue("5,x", 1, n));
        QVERIFY(!ComboValue("5,6", -1, n));
    }

    // The data texts a check box or list hands over, what it then shows, and
    // what the model's data gives back.
    void controlDataTexts_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("parts");
        const QStringList runStop { "0-Stop", "1-Run" };
        // Data text is the state, a semicolon, then the captions joined by commas. A freshly
        // loaded switch and an unticked box give the same text.
        QTest::newRow("switch as loaded")
            << SwitchDataText("0-Stop", "1-Run") << "0;0-Stop,1-Run" << 0 << runStop;
        QTest::newRow("ticked") << CheckDataText(true, runStop) << "1;0-Stop,1-Run" << 1 << runStop;
        QTest::newRow("unticked") << CheckDataText(false, runStop) << "0;0-Stop,1-Run" << 0
                                  << runStop;
        // Empty captions still give two parts.
        QTest::newRow("switch without captions")
            << SwitchDataText("", "") << "0;," << 0 << QStringList { "", "" };
        QTest::newRow("list, second chosen") << ComboDataText(1, { "A", "B", "C" }) << "1;A,B,C"
                                             << 1 << QStringList { "A", "B", "C" };
        QTest::newRow("list as loaded")
            << ComboDataText(0, { "A" }) << "0;A" << 0 << QStringList { "A" };
    }
    void controlDataTexts()
    {
        QFETCH(QString, made);
        QFETCH(QString, data);
        QFETCH(int, state);
        QFETCH(QStringList, parts);
        QCOMPARE(made, data);
        int nState = -1;
        QStringList listParts;
        // Rows whose tag starts with "list" go through SplitComboData and all others through
        // SplitCheckData, so renaming a row changes which splitter it tests.
        if (QString(QTest::currentDataTag()).startsWith("list")) {
            SplitComboData(data, nState, listParts);
        } else {
            SplitCheckData(data, nState, listParts);
            // CheckCaption returns the caption for the state held in the data.
            QCOMPARE(CheckCaption(data), parts.at(state));
        }
        QCOMPARE(nState, state);
        QCOMPARE(listParts, parts);
    }

    // What a change writes: the caption's value from the model's captions, the
    // list entry's value; nothing when there is none.
    void changeWrites_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<QString>("held"); // model data (check box) or values (list)
        QTest::addColumn<QString>("newData");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("tick writes on's value") << false << "0;0-Stop,1-Run"
                                                << "1;0-Stop,1-Run" << true << 1;
        QTest::newRow("untick writes off's value") << false << "1;0-Stop,1-Run"
                                                   << "0;0-Stop,1-Run" << true << 0;
        // The value comes from the held model's captions, not from newData's: state 1 picks
        // 9-Fast, which gives 9.
        QTest::newRow("captions come from the model") << false << "0;5-Slow,9-Fast"
                                                      << "1;0-x,1-y" << true << 9;
        // States 1 and 2 both pick the on caption.
        QTest::newRow("state 2 counts as ticked") << false << "0;0-a,7-b"
                                                  << "2;0-a,7-b" << true << 7;
        // A caption with no leading number writes nothing and fails.
        QTest::newRow("caption without value") << false << "0;Stop,Run"
                                               << "1;Stop,Run" << false << -1;
        // For a list the held text is the values, and the new index picks one: index 1 picks 20.
        QTest::newRow("second entry") << true << "10,20,30"
                                      << "1;A,B,C" << true << 20;
        // Index 2 against a single value fails.
        QTest::newRow("entry without value") << true << "10"
                                             << "2;A,B,C" << false << -1;
    }
    void changeWrites()
    {
        QFETCH(bool, list);
        QFETCH(QString, held);
        QFETCH(QString, newData);
        int nValue = -1;
        const bool bOk = list ? ComboWriteValue(held, newData, nValue)
                              : CheckWriteValue(held, newData, nValue);
        QTEST(bOk, "ok");
        // The value is compared only when a write is made.
        if (bOk)
            QTEST(nValue, "value");
    }

    // Replies as the page reads them, through the one reply check, on both links.
    void readReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("used");
        QTest::addColumn<quint32>("value");
        // The single register 0x0096 reads as 150.
        QTest::newRow("modbus 150")
            << WithCrc("01030200 96") << int(COMM_MODBUS) << true << quint32(150);
        // ffff is taken as unsigned, 65535.
        QTest::newRow("modbus unsigned")
            << WithCrc("010302ff ff") << int(COMM_MODBUS) << true << quint32(65535);
        // The last two bytes, 0000, are not the frame's CRC.
        QTest::newRow("modbus bad crc")
            << QByteArray::fromHex("0103020096 0000") << int(COMM_MODBUS) << false << quint32(0);
        // Only an answer of exactly one register is used.
        QTest::newRow("modbus two registers answer no one-register read")
            << WithCrc("01030400 9600 01") << int(COMM_MODBUS) << false << quint32(0);
        // left(5) drops both CRC bytes.
        QTest::newRow("modbus cut short")
            << WithCrc("01030200 96").left(5) << int(COMM_MODBUS) << false << quint32(0);
        QTest::newRow("modbus refusal")
            << WithCrc("018302") << int(COMM_MODBUS) << false << quint32(0);
        // A valid write echo is an answer, but not to a read.
        QTest::newRow("modbus write echo")
            << WithCrc("01065024 0001") << int(COMM_MODBUS) << false << quint32(0);
        // CAN frames carry no CRC. The register is the two bytes after the byte count, and zero
        // bytes follow.
        QTest::newRow("can") << QByteArray::fromHex("0103020096000000") << int(COMM_CANBUS) << true
                             << quint32(150);
        // With only three bytes, the byte count promises data that is not there.
        QTest::newRow("can, value missing")
            << QByteArray::fromHex("010302") << int(COMM_CANBUS) << false << quint32(0);
        // With COMM_NONE no reply is decoded.
        QTest::newRow("no link") << WithCrc("01030200 96") << int(COMM_NONE) << false << quint32(0);
    }
    void readReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, mode);
        QFETCH(bool, used);
        QFETCH(quint32, value);
        quint32 nValue = 0;
        QCOMPARE(DecodeReadReply(ReadServoReply(mode, reply), nValue), used);
        if (used)
            QCOMPARE(nValue, value);
    }

    void writeAcks_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("taken");
        // Only a valid write echo acknowledges a write.
        QTest::newRow("modbus echo") << WithCrc("01065024 0001") << int(COMM_MODBUS) << true;
        QTest::newRow("modbus bad crc")
            << QByteArray::fromHex("0106502400011234") << int(COMM_MODBUS) << false;
        // An exception to the write is no acknowledgement.
        QTest::newRow("modbus refusal") << WithCrc("018602") << int(COMM_MODBUS) << false;
        QTest::newRow("modbus read reply") << WithCrc("01030200 96") << int(COMM_MODBUS) << false;
        QTest::newRow("can echo") << QByteArray::fromHex("0106502400010000") << int(COMM_CANBUS)
                                  << true;
        // A CAN echo cut to 4 bytes fails.
        QTest::newRow("can short is a failure")
            << QByteArray::fromHex("01065024") << int(COMM_CANBUS) << false;
        // An empty reply on serial is no acknowledgement.
        QTest::newRow("no answer") << QByteArray() << int(COMM_MODBUS) << false;
        QTest::newRow("no link") << WithCrc("01065024 0001") << int(COMM_NONE) << false;
    }
    void writeAcks()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, mode);
        QFETCH(bool, taken);
        QCOMPARE(DecodeWriteAck(ReadServoReply(mode, reply)), taken);
    }

    // What went wrong, in words, for the message line.
    void failureText_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        // The message is the name, then 写数据失败 for a write or 读数据失败 for a read, then the exception
        // text with its code.
        QTest::newRow("write refused")
            << true << WithCrc("018602")
            << QStringLiteral("speed 写数据失败：非法数据地址（异常码 02）");
        QTest::newRow("read refused")
            << false << WithCrc("018304")
            << QStringLiteral("speed 读数据失败：从站设备故障（异常码 04）");
        // An empty reply gives 无应答 in place of the exception text.
        QTest::newRow("write unanswered")
            << true << QByteArray() << QStringLiteral("speed 写数据失败：无应答");
        QTest::newRow("read unanswered")
            << false << QByteArray() << QStringLiteral("speed 读数据失败：无应答");
    }
    void failureText()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        // The reply is read without its request, so the write flag alone chooses the wording.
        QCOMPARE(DubegFailureText("speed", write, ReadServoReply(COMM_MODBUS, reply)), text);
    }
};

// Creates no application object, so everything tested here must run without one.
QTEST_APPLESS_MAIN(TstDubegModel)
#include "tst_dubegmodel.moc"
