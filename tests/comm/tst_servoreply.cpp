/*
 * Tests CheckServoReply, which decides whether received bytes answer a given request, on both
 * links: serial Modbus frames that end in a CRC16, and CAN data frames that have no CRC.
 * check_data pairs each request with one reply and gives the expected kind, payload and exception
 * code. check then confirms that ReadServoReply, which never sees the request, classes the same
 * reply the same way. The other tests cover register decoding of read answers, the wording of
 * exception codes, and the value width a CAN write accepts.
 */
#include "registertype.h"
#include "servoframe.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QtTest>

namespace {
// Turns hex text into bytes and appends the CRC16, so a row's frame is well formed apart from the
// one field the row breaks.
QByteArray Crc(const char* pHex)
{
    QByteArray ba = QByteArray::fromHex(pHex);
    AppendCrc16(ba);
    return ba;
}
}

// The one check every reply passes before a page sees it, with real frames of
// both links.
class TstServoReply : public QObject
{
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("exception");

        const int S = COMM_MODBUS;
        const int C = COMM_CANBUS;
        const int no = ServoReply::NotAnswer;
        const int ok = ServoReply::Answer;
        const int exc = ServoReply::Exception;
        const QByteArray read1 = BuildModbusFrame(3, "2001", 1);
        const QByteArray read2 = BuildModbusFrame(3, "2001", 2);
        const QByteArray write6 = BuildModbusFrame(6, "2001", 0x55);
        // This answer reports quantity 2 ("011020010002") for the 0x12345678 write, and the row
        // with quantity 1 below is rejected.
        const QByteArray write16 = BuildModbusFrame(16, "2001", 0x12345678);
        // The valid one-register read answer: slave 1, function 3, byte count 2, data beef, then
        // the CRC. The failing rows below each change one of these fields.
        const QByteArray good1 = Crc("010302beef");
        const QByteArray none;

        QTest::newRow("read 1") << S << read1 << good1 << ok << QByteArray::fromHex("beef") << 0;
        QTest::newRow("read 2") << S << read2 << Crc("01030456781234") << ok
                                << QByteArray::fromHex("56781234") << 0;
        // A function-6 write is answered by an echo of the request itself, and the payload handed
        // on is the address and value, 2001 and 0055.
        QTest::newRow("write 6") << S << write6 << write6 << ok << QByteArray::fromHex("20010055")
                                 << 0;
        QTest::newRow("write 16") << S << write16 << Crc("011020010002") << ok
                                  << QByteArray::fromHex("20010002") << 0;
        // 0x83 is read function 3 with the top bit set, the Modbus exception form; code 02 becomes
        // nExceptionCode and no data comes with it.
        QTest::newRow("exception") << S << read1 << Crc("018302") << exc << none << 2;
        // An echo of a read request is not an answer, although an echo is exactly what a write
        // expects.
        QTest::newRow("request echoed") << S << read1 << read1 << no << none << 0;
        // good1 is 7 bytes (5 plus 2 of CRC); left(6) drops the last CRC byte.
        QTest::newRow("short frame") << S << read1 << good1.left(6) << no << none << 0;
        // The byte count says 4 but only 2 data bytes follow, so the count must match what
        // arrived.
        QTest::newRow("count says more than came")
            << S << read1 << Crc("010304beef") << no << none << 0;
        QTest::newRow("long frame") << S << read1 << Crc("010302beef00") << no << none << 0;
        QTest::newRow("wrong byte count") << S << read1 << Crc("01030400010002") << no << none << 0;
        QTest::newRow("wrong slave") << S << read1 << Crc("020302beef") << no << none << 0;
        QTest::newRow("wrong function") << S << read1 << Crc("010402beef") << no << none << 0;
        // 0x86 is an exception to function 6, so it cannot answer a function-3 request.
        QTest::newRow("other function's exception")
            << S << read1 << Crc("018602") << no << none << 0;
        QTest::newRow("write echo, other address")
            << S << write6 << BuildModbusFrame(6, "2002", 0x55) << no << none << 0;
        QTest::newRow("write echo, other value")
            << S << write6 << BuildModbusFrame(6, "2001", 0x56) << no << none << 0;
        QTest::newRow("write 16, other quantity")
            << S << write16 << Crc("011020010001") << no << none << 0;
        QTest::newRow("write answered by a read reply") << S << write6 << good1 << no << none << 0;
        QByteArray badCrc = good1;
        // Flips the low bit of the byte at index 3 (0xbe becomes 0xbf), so the old CRC no longer
        // matches.
        badCrc[3] = char(badCrc.at(3) ^ 0x01);
        QTest::newRow("bad CRC") << S << read1 << badCrc << no << none << 0;
        QTest::newRow("nothing") << S << read1 << none << no << none << 0;

        const QByteArray canRead1 = BuildCanData(3, "2001", 1);
        const QByteArray canWrite = BuildCanData(6, "2001", 0x55);
        // CAN rows carry no CRC; the bytes after the data are zero.
        QTest::newRow("CAN read 1") << C << canRead1 << QByteArray::fromHex("010302beef0000") << ok
                                    << QByteArray::fromHex("beef") << 0;
        QTest::newRow("CAN byte count 0x80")
            << C << canRead1 << QByteArray::fromHex("01038000000000") << no << none << 0;
        QTest::newRow("CAN byte count beyond the frame")
            << C << canRead1 << QByteArray::fromHex("0103040102030400") << no << none << 0;
        QTest::newRow("CAN write echo")
            << C << canWrite << canWrite << ok << QByteArray::fromHex("20010055") << 0;
        QTest::newRow("CAN write echo, other value")
            << C << canWrite << BuildCanData(6, "2001", 0x54) << no << none << 0;
        // A CAN write echo must end in zero bytes; a 01 in the last byte makes it no answer.
        QTest::newRow("CAN write echo, tail not zero")
            << C << canWrite << QByteArray::fromHex("0106200100550001") << no << none << 0;
        QTest::newRow("CAN exception")
            << C << canRead1 << QByteArray::fromHex("018302") << exc << none << 2;
        QTest::newRow("CAN wrong slave")
            << C << canRead1 << QByteArray::fromHex("020302beef0000") << no << none << 0;
    }
    void check()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(int, exception);
        const ServoReply stu = CheckServoReply(mode, request, reply);
        QCOMPARE(int(stu.eKind), kind);
        // A rejected reply must give a reason. Nothing else about it is compared, so the data and
        // exception columns of such rows are not checked.
        if (kind == ServoReply::NotAnswer) {
            QVERIFY(!stu.strReason.isEmpty());
            return;
        }
        // An empty data column skips the payload comparison, as in the exception rows.
        if (!data.isEmpty())
            QCOMPARE(stu.baData.toHex(' '), data.toHex(' '));
        QCOMPARE(stu.nExceptionCode, exception);
        // A routed reply reads the same without its request.
        const ServoReply stuRead = ReadServoReply(mode, reply);
        QCOMPARE(int(stuRead.eKind), kind);
        QCOMPARE(stuRead.baData, stu.baData);
    }

    // A read answer's registers decode through the one register decoder, as
    // the pages read them.
    void values_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("value");
        // I16 and U16 read the same bytes fffe: signed this is -2, unsigned it is 65534.
        QTest::newRow("I16 -2") << Crc("010302fffe") << int(RegType::I16) << qint64(-2);
        QTest::newRow("U16 0xFFFE") << Crc("010302fffe") << int(RegType::U16) << qint64(0xFFFE);
        // Low word first: 0x5678 then 0x1234 is 0x12345678.
        QTest::newRow("U32") << Crc("01030456781234") << int(RegType::U32) << qint64(0x12345678);
        // -99999 is 0xFFFE7961, sent low word 7961 first, then fffe.
        QTest::newRow("I32 -99999") << Crc("0103047961fffe") << int(RegType::I32) << qint64(-99999);
    }
    void values()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, type);
        QFETCH(qint64, value);
        const ServoReply stu = ReadServoReply(COMM_MODBUS, reply);
        QVERIFY(stu.IsAnswer());
        // RegRawValue decodes the answer's payload bytes, not the whole frame.
        QCOMPARE(RegRawValue(RegType(type), stu.baData), value);
    }

    void exceptionInWords()
    {
        // A read exception's FailureText is the exception's wording, then the code as two
        // upper-case hex digits.
        QCOMPARE(ReadServoReply(COMM_MODBUS, Crc("018302")).FailureText(),
            QStringLiteral("非法数据地址（异常码 02）"));
        QCOMPARE(ModbusExceptionText(0x0B), QStringLiteral("网关目标设备无响应（异常码 0B）"));
        // Codes with no wording of their own, such as 07 and 0x80, fall back to the
        // unknown-exception text with the same code suffix.
        QCOMPARE(ModbusExceptionText(7), QStringLiteral("未知异常（异常码 07）"));
        QCOMPARE(ModbusExceptionText(0x80), QStringLiteral("未知异常（异常码 80）"));
    }

    // The CAN request has two value bytes: a wider value is refused, never cut.
    void canWriteRefusal_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("func");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("refused");
        // A 16-bit write on CAN is let through even for -1.
        QTest::newRow("CAN 16-bit write") << int(COMM_CANBUS) << 6 << qint64(-1) << false;
        // On CAN a function-16 write passes at 32767. It is refused at 0x8000, at -1 and at
        // -99999.
        QTest::newRow("CAN 32-bit, fits") << int(COMM_CANBUS) << 16 << qint64(32767) << false;
        QTest::newRow("CAN 32-bit, wide") << int(COMM_CANBUS) << 16 << qint64(-99999) << true;
        QTest::newRow("CAN 32-bit, negative") << int(COMM_CANBUS) << 16 << qint64(-1) << true;
        QTest::newRow("CAN 32-bit, 0x8000") << int(COMM_CANBUS) << 16 << qint64(0x8000) << true;
        // The serial link takes the same 32-bit value without refusal.
        QTest::newRow("serial 32-bit") << int(COMM_MODBUS) << 16 << qint64(-99999) << false;
    }
    void canWriteRefusal()
    {
        QFETCH(int, mode);
        QFETCH(int, func);
        QFETCH(qint64, value);
        QFETCH(bool, refused);
        // WriteRefusal returns an empty string when the write may go ahead, and a reason
        // otherwise.
        QCOMPARE(!WriteRefusal(mode, func, value).isEmpty(), refused);
    }
};

// Runs the tests under a QCoreApplication, with no widgets.
QTEST_GUILESS_MAIN(TstServoReply)
#include "tst_servoreply.moc"
