/*
 * Table-driven Qt Test cases for the protocol helpers: hex address text, register pairs, the
 * Modbus CRC, request frames for both links, the expected length of a partial reply, and the
 * station and framing settings. Each _data slot lists rows, and its paired slot runs once per row.
 * Frames are compared as hex text so a failure prints readable bytes.
 */
#include "serialline.h"
#include "servoconv.h"
#include "servoframe.h"
#include "servorecords.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Address and value conversions, CRC and the request frame layouts.
class TstConversions : public QObject
{
    Q_OBJECT
private slots:
    // The text is trimmed and padded on the left to two bytes, and an unparsable pair gives 00.
    // With five digits, "12345" keeps its last digit as the lone byte 05.
    void hexTextToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("four digits") << "2001" << QByteArray::fromHex("2001");
        QTest::newRow("two digits padded") << "1A" << QByteArray::fromHex("001A");
        QTest::newRow("blanks trimmed") << " 2001 " << QByteArray::fromHex("2001");
        QTest::newRow("five digits") << "12345" << QByteArray::fromHex("123405");
        QTest::newRow("six digits") << "123456" << QByteArray::fromHex("123456");
        QTest::newRow("bad pair is zero") << "zz01" << QByteArray::fromHex("0001");
        QTest::newRow("empty") << "" << QByteArray::fromHex("0000");
    }
    void hexTextToBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(HexTextToBytes(text), bytes);
    }

    void bytesToInt32_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint32>("value");
        // The second 16-bit word is the high one, so 12 34 56 78 gives 0x56781234. Any length
        // other than four bytes gives 0.
        QTest::newRow("low word first") << QByteArray::fromHex("12345678") << qint32(0x56781234);
        QTest::newRow("minus two") << QByteArray::fromHex("fffeffff") << qint32(-2);
        QTest::newRow("three bytes") << QByteArray::fromHex("123456") << qint32(0);
    }
    void bytesToInt32()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint32, value);
        QCOMPARE(BytesToInt32(bytes), value);
    }

    void crc()
    {
        // 0x0A84 here, and the "read at 0" frame below ends 84 0A, so the CRC goes on the wire low
        // byte first. Empty input gives the start value 0xFFFF.
        QCOMPARE(Crc16Modbus(QByteArray::fromHex("010300000001")), quint16(0x0A84));
        QCOMPARE(Crc16Modbus(QByteArray()), quint16(0xFFFF));
        // fromHex skips the blank, so this is the next line's frame except for the last byte,
        // which spoils the CRC there.
        QVERIFY(CheckCrc16(QByteArray::fromHex("01032001 0001de0a")));
        QVERIFY(!CheckCrc16(QByteArray::fromHex("010320010001de0b")));
    }

    void frames_data()
    {
        QTest::addColumn<int>("func");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("modbus");
        QTest::addColumn<QByteArray>("can");
        QTest::addColumn<int>("station");
        // Serial frame layout is station, function, address, count, then CRC. The CAN frame is
        // eight bytes with 01 first whatever the station, followed by function, address, value and
        // two zero bytes.
        QTest::newRow("read one") << 3 << "2001" << 1 << QByteArray::fromHex("010320010001de0a")
                                  << QByteArray::fromHex("0103200100010000") << 1;
        QTest::newRow("write 32-bit")
            << 16 << "2001" << 0x12345678 << QByteArray::fromHex("01102001000204567812343744")
            << QByteArray::fromHex("0110200156780000") << 1;
        QTest::newRow("read at 0") << 3 << "0" << 1 << QByteArray::fromHex("010300000001840a")
                                   << QByteArray::fromHex("0103000000010000") << 1;
        // Another station changes the first byte and the CRC; CAN keeps its layout.
        QTest::newRow("station 3") << 3 << "2001" << 1 << QByteArray::fromHex("030320010001dfe8")
                                   << QByteArray::fromHex("0103200100010000") << 3;
        QTest::newRow("station 247") << 6 << "2001" << 5 << QByteArray::fromHex("f70620010005075f")
                                     << QByteArray::fromHex("0106200100050000") << 247;
    }
    void frames()
    {
        QFETCH(int, func);
        QFETCH(QString, addr);
        QFETCH(int, value);
        QFETCH(QByteArray, modbus);
        QFETCH(QByteArray, can);
        QFETCH(int, station);
        QCOMPARE(BuildModbusFrame(func, addr, value, station).toHex(), modbus.toHex());
        QCOMPARE(
            BuildServoRequest(COMM_MODBUS, func, addr, value, station).toHex(), modbus.toHex());
        QCOMPARE(BuildServoRequest(COMM_CANBUS, func, addr, value, station).toHex(), can.toHex());
    }
    // How much of a reply to wait for, judged from its header and the request.
    void replyLength_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("soFar");
        QTest::addColumn<int>("length");
        const QByteArray read1 = BuildModbusFrame(3, "2001", 1);
        const QByteArray read2 = BuildModbusFrame(3, "2001", 2);
        const QByteArray write6 = BuildModbusFrame(6, "2001", 5);
        const QByteArray write16 = BuildModbusFrame(16, "2001", 5);
        const QByteArray scope = BuildModbusFrame(101, "6000", 0);
        // 0 means more bytes are needed, -1 means these bytes cannot answer this request, and a
        // positive value is the full reply length.
        QTest::newRow("read, address only") << read1 << QByteArray::fromHex("01") << 0;
        QTest::newRow("read, no count yet") << read1 << QByteArray::fromHex("0103") << 0;
        // A reply has station, function, byte count, the data and the CRC: 3 + 2 + 2 = 7 for one
        // register, and 3 + 4 + 2 = 9 for two.
        QTest::newRow("read one") << read1 << QByteArray::fromHex("010302") << 7;
        QTest::newRow("read two") << read2 << QByteArray::fromHex("010304") << 9;
        // The byte count must match the registers asked for.
        QTest::newRow("read, count not asked for") << read1 << QByteArray::fromHex("010304") << -1;
        // Both write functions answer with eight bytes: station, function, address, value or
        // count, and CRC.
        QTest::newRow("write one") << write6 << QByteArray::fromHex("0106") << 8;
        QTest::newRow("write two") << write16 << QByteArray::fromHex("0110") << 8;
        // 0x83 is function 3 with the high bit set, an exception of station, function, code and
        // CRC, which is 5 bytes. 0x86 belongs to function 6, so it gives -1.
        QTest::newRow("exception") << read1 << QByteArray::fromHex("0183") << 5;
        QTest::newRow("exception of another function")
            << read1 << QByteArray::fromHex("0186") << -1;
        QTest::newRow("other function") << write6 << QByteArray::fromHex("0103") << -1;
        QTest::newRow("other slave") << read1 << QByteArray::fromHex("020302") << -1;
        QTest::newRow("scope data") << scope << QByteArray::fromHex("0165") << -1;
        QTest::newRow("no request") << QByteArray() << QByteArray::fromHex("010302") << -1;
        // The last argument is the station the reply must come from; station 0 is a broadcast and
        // expects nothing.
        const QByteArray read3 = BuildModbusFrame(3, "2001", 1, 3);
        QTest::newRow("station 3 answers") << read3 << QByteArray::fromHex("030302") << 7;
        QTest::newRow("station 3 refuses") << read3 << QByteArray::fromHex("0383") << 5;
        QTest::newRow("station 1 is not asked") << read3 << QByteArray::fromHex("010302") << -1;
        QTest::newRow("broadcast has no answer")
            << BuildModbusFrame(6, "2001", 1, 0) << QByteArray::fromHex("0006") << -1;
    }
    void replyLength()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, soFar);
        QFETCH(int, length);
        QCOMPARE(ExpectedModbusReplyLength(soFar, request), length);
    }

    // Station and framing from sysConfig.ini: absent keys are the lone drive at
    // 8N1, and each unusable key falls back on its own.
    void serialLineSettings_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<QString>("text");
        // Absent keys give station 1, no parity and one stop bit. The text shows the station, the
        // baud rate passed in, then data bits, parity letter and stop bits.
        QTest::newRow("absent") << "" << 1 << int(PARITY_NONE) << 1 << "站号 1 · 9600 8N1";
        QTest::newRow("all set") << "DevAddr=3\nDevParity=even\nDevStopBits=2" << 3
                                 << int(PARITY_EVEN) << 2 << "站号 3 · 9600 8E2";
        QTest::newRow("odd, any case")
            << "DevAddr=247\nDevParity=ODD" << 247 << int(PARITY_ODD) << 1 << "站号 247 · 9600 8O1";
        // Each bad key falls back on its own: 248 is above the highest accepted station 247, mark
        // is not taken, and neither are 3 stop bits.
        QTest::newRow("out of range") << "DevAddr=248\nDevParity=mark\nDevStopBits=3" << 1
                                      << int(PARITY_NONE) << 1 << "站号 1 · 9600 8N1";
        // Station 0 is refused, yet the valid stop bits in the same file are still used.
        QTest::newRow("broadcast is no station")
            << "DevAddr=0\nDevStopBits=2" << 1 << int(PARITY_NONE) << 2 << "站号 1 · 9600 8N2";
        QTest::newRow("not numbers")
            << "DevAddr=abc\nDevStopBits=x" << 1 << int(PARITY_NONE) << 1 << "站号 1 · 9600 8N1";
    }
    void serialLineSettings()
    {
        QFETCH(QString, ini);
        QFETCH(int, station);
        QFETCH(int, parity);
        QFETCH(int, stopBits);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString strPath = dir.filePath("sysConfig.ini");
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[ServoInfo]\nDevPort=/dev/ttyS0\n" + ini.toUtf8() + "\n");
        file.close();
        QSettings settings(strPath, QSettings::IniFormat);
        const STU_SERIAL_LINE stuLine = ReadSerialLine(settings);
        QCOMPARE(stuLine.nStation, station);
        QCOMPARE(stuLine.nParity, parity);
        QCOMPARE(stuLine.nStopBits, stopBits);
        QCOMPARE(SerialLineText(stuLine, 9600), text);
        // What is written reads back the same.
        QSettings out(dir.filePath("out.ini"), QSettings::IniFormat);
        // Written to a separate file, so the round trip starts from what WriteSerialLine stores
        // rather than from the hand-written text.
        WriteSerialLine(out, stuLine);
        QVERIFY(ReadSerialLine(out) == stuLine);
    }
};

// Runs with a QCoreApplication, since these cases need no widgets.
QTEST_GUILESS_MAIN(TstConversions)
#include "tst_conversions.moc"
