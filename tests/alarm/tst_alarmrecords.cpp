// The alarm page's decoding without the page: the history registers, the
// lines a recorded code lists, the command entries, and the clear outcome.
#include "alarmrecords.h"
#include "servoframe.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QtTest>

namespace {

// Builds an address-table entry with an id, an address and an optional value, leaving the second
// field empty; Code fills that second field with a line's name instead.
STU_XML_ITEM Addr(const char* pszId, const char* pszAddr, const char* pszVal = "")
{
    return { pszId, QString(), pszAddr, pszVal };
}

// Builds a code-list entry with only the line text and its mask set, which is the pair
// AlarmHistoryLines matches against a recorded code.
STU_XML_ITEM Code(const char* pszName, const char* pszMask)
{
    return { QString(), pszName, QString(), pszMask };
}

// Turns a hex string into a serial frame by appending the CRC-16 that ReadServoReply checks, so
// rows need not spell out checksums; rows that need a bad or missing CRC call QByteArray::fromHex
// directly.
QByteArray Serial(const char* pszHex)
{
    QByteArray ba = QByteArray::fromHex(pszHex);
    AppendCrc16(ba);
    return ba;
}

} // namespace

using AddrTable = QList<STU_XML_ITEM>;
// Registers the list type with Qt's meta-type system so addColumn and QFETCH can carry a whole
// table in each row.
Q_DECLARE_METATYPE(AddrTable)

class TstAlarmRecords : public QObject
{
    Q_OBJECT
private slots:
    // AlarmHistoryRegisters turns the RECADDRS and RECADDRE entries into an inclusive run of
    // register names written as lower-case hex; for example, 30FE to 3100 gives 30fe, 30ff and
    // 3100.
    void historyRegisters_data()
    {
        QTest::addColumn<AddrTable>("table");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("regs");
        QTest::newRow("3000 to 3009")
            << AddrTable { Addr("RECADDRS", "3000"), Addr("RECADDRE", "3009") } << true
            << QStringList { "3000", "3001", "3002", "3003", "3004", "3005", "3006", "3007", "3008",
                   "3009" };
        QTest::newRow("hex digits in lower case") << AddrTable { Addr("RECADDRS", "30FE"),
            Addr("RECADDRE", "3100") } << true << QStringList { "30fe", "30ff", "3100" };
        // A repeated RECADDRS keeps the later value 5, so the run is the single register 5.
        QTest::newRow("the last entry of an id counts")
            << AddrTable { Addr("RECADDRS", "1"), Addr("RECADDRS", "5"), Addr("RECADDRE", "5") }
            << true << QStringList { "5" };
        QTest::newRow("start after end reads nothing") << AddrTable { Addr("RECADDRS", "3009"),
            Addr("RECADDRE", "3000") } << true << QStringList {};
        // A missing start counts as 0, so an end of 1 gives the two registers 0 and 1.
        QTest::newRow("no start is 0")
            << AddrTable { Addr("RECADDRE", "1") } << true << QStringList { "0", "1" };
        // The end is held at FFFF, so a start of FFFE gives two names whatever the end is.
        QTest::newRow("end past the register space stops at FFFF")
            << AddrTable { Addr("RECADDRS", "FFFE"), Addr("RECADDRE", "12345678") } << true
            << QStringList { "fffe", "ffff" };
        // A table with neither id makes the call return false and leave an empty list.
        QTest::newRow("neither entry")
            << AddrTable { Addr("ERRORRESET", "3100", "1") } << false << QStringList {};
    }
    void historyRegisters()
    {
        QFETCH(AddrTable, table);
        // The list is seeded with a stale entry so each row shows the call replaces the list,
        // including when it returns false.
        QStringList listRegs { "stale" };
        QTEST(AlarmHistoryRegisters(table, listRegs), "read");
        QTEST(listRegs, "regs");
    }

    // Masks are compared as hex numbers, not as strings, so A, 0A and 000A all match code 10, and
    // an empty mask counts as 0.
    void historyLines_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("every entry naming 10, in order")
            << quint32(10) << QStringList { "A plain", "A two digits", "A four digits" };
        QTest::newRow("code 0 matches 0 and an empty mask")
            << quint32(0) << QStringList { "zero", "empty" };
        // A code that no entry names gives a single line made of the Chinese unknown-alarm text
        // and the code in decimal.
        QTest::newRow("unknown code listed by its number")
            << quint32(1911) << QStringList { "未知报警：代码编号1911" };
    }
    void historyLines()
    {
        // The non-matching B entry sits among the matches, so the rows show both the filtering and
        // that the result keeps list order.
        const QList<STU_XML_ITEM> listCodes { Code("A plain", "A"), Code("zero", "0"),
            Code("A two digits", "0A"), Code("B", "B"), Code("A four digits", "000A"),
            Code("empty", "") };
        QFETCH(quint32, code);
        QTEST(AlarmHistoryLines(listCodes, code), "lines");
        QVERIFY(AlarmHistoryLines({}, 0).isEmpty()); // an empty record is no alarm
    }

    // Only a one-register read answer carries a code.
    void historyReply_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("code");
        QTest::addColumn<quint32>("value");
        // The Modbus read answer has address 01, function 03, byte count 02 and data 000a, so the
        // code read is 10.
        QTest::newRow("serial answer")
            << int(COMM_MODBUS) << Serial("010302000a") << true << quint32(10);
        // The CAN answer gets no CRC appended, and its trailing zeros pad it to eight bytes, yet
        // it decodes to the same 10.
        QTest::newRow("CAN answer")
            << int(COMM_CANBUS) << QByteArray::fromHex("010302000a000000") << true << quint32(10);
        // A byte count of 04 means two registers, which is not a code even though the CRC is good.
        QTest::newRow("two registers")
            << int(COMM_MODBUS) << Serial("010304000a000b") << false << quint32(0);
        // The frame ends in zeros instead of its CRC, so it fails the check.
        QTest::newRow("bad CRC") << int(COMM_MODBUS) << QByteArray::fromHex("010302000a0000")
                                 << false << quint32(0);
        // Function 83 is function 03 with the Modbus exception bit set, carrying exception code
        // 02.
        QTest::newRow("refusal") << int(COMM_MODBUS) << Serial("018302") << false << quint32(0);
        // A function 06 write echo is not a read answer, so it yields no code.
        QTest::newRow("write echo")
            << int(COMM_MODBUS) << Serial("010630010001") << false << quint32(0);
    }
    void historyReply()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, reply);
        QFETCH(bool, code);
        // nCode is seeded with a marker; its value is compared only when decoding succeeds, so
        // what a failed decode leaves in it is not checked.
        quint32 nCode = 12345;
        QCOMPARE(DecodeHistoryReply(ReadServoReply(mode, reply), nCode), code);
        if (code)
            QTEST(nCode, "value");
    }

    // AlarmCommand looks an entry up by id and returns its address together with its value read as
    // a decimal int.
    void commands_data()
    {
        QTest::addColumn<AddrTable>("table");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("value");
        QTest::newRow("reset writes its val")
            << AddrTable { Addr("ERRORRESET", "3100", "1") } << true << "3100" << 1;
        // Spaces around the value are trimmed before it is parsed, giving 10.
        QTest::newRow("val read as decimal")
            << AddrTable { Addr("ERRORRESET", "3100", " 10 ") } << true << "3100" << 10;
        // 0x1 is not a decimal number, so the value becomes 0 while the entry still counts as
        // found.
        QTest::newRow("val not a number writes 0")
            << AddrTable { Addr("ERRORRESET", "3100", "0x1") } << true << "3100" << 0;
        // An entry with an empty address counts as not found.
        QTest::newRow("no address")
            << AddrTable { Addr("ERRORRESET", "", "1") } << false << "" << 0;
        // Only the requested id matches, so an ERRORCLEAR entry does not answer a lookup for
        // ERRORRESET.
        QTest::newRow("no entry") << AddrTable { Addr("ERRORCLEAR", "3101", "1") } << false << ""
                                  << 0;
    }
    void commands()
    {
        QFETCH(AddrTable, table);
        QString strAddr;
        int nValue = 0;
        QTEST(AlarmCommand(table, "ERRORRESET", strAddr, nValue), "found");
        QTEST(strAddr, "addr");
        QTEST(nValue, "value");
    }

    // A function 06 echo counts as success; a refusal, an empty reply or a damaged echo each give
    // a failure text that starts with the same prefix.
    void clearOutcome_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("start");
        QTest::newRow("echo") << Serial("010631010001") << false << "驱动器已清除报警记录";
        QTest::newRow("refusal") << Serial("018602") << true << "清除报警记录失败：";
        QTest::newRow("no answer") << QByteArray() << true << "清除报警记录失败：";
        // Two zero bytes stand where the CRC should be, so the echo fails the check.
        QTest::newRow("damaged echo")
            << QByteArray::fromHex("0106310100010000") << true << "清除报警记录失败：";
    }
    void clearOutcome()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, failed);
        QFETCH(QString, start);
        const ServoReply stuReply = ReadServoReply(COMM_MODBUS, reply);
        // bFailed starts as the opposite of the expected result, so the comparison proves that
        // AlarmClearOutcome set it.
        bool bFailed = !failed;
        const QString strText = AlarmClearOutcome(stuReply, bFailed);
        QCOMPARE(bFailed, failed);
        QVERIFY2(strText.startsWith(start), qPrintable(strText));
        if (failed) // the reason is told
            QVERIFY(strText.size() > start.size());
    }
};

QTEST_MAIN(TstAlarmRecords)
#include "tst_alarmrecords.moc"
