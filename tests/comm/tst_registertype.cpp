/*
 * Checks the register-type table, ParseRegType, RegTypeText and the decoders RegRawValue,
 * RegPatternValue and RegHexText. Data rows pin each table entry's width, sign, hex flag and
 * range, and show how any text that is not an exact type name falls to Unknown or Unknown32. The
 * decoder rows fix the wire order: a known type's registers come low word first, each word high
 * byte first, while a byte count other than the type's, or an unknown type, reads as one
 * big-endian number. rangesDecodeToThemselves ties table and decoder together by encoding every
 * limit with Registers and decoding it back.
 */
#include "registertype.h"

#include <QtTest>

// Registered so RegType can be a data column and a QFETCH target.
Q_DECLARE_METATYPE(RegType)

namespace {

// The registers of a raw value as they travel: a known type's low register
// first, each high byte first; an unknown type's as one big-endian number.
QByteArray Registers(const RegTypeInfo& info, qint64 nRaw)
{
    QByteArray baBytes;
    for (int i = 0; i < info.nRegisters; ++i) {
        // Word i is the raw value's bits from 16i upward, taken as unsigned 64 bits so negatives
        // keep their two's-complement bits: I32's minimum -2147483648 gives word 0 = 0x0000 and
        // word 1 = 0x8000.
        const quint16 nWord = quint16(quint64(nRaw) >> (16 * i));
        // Appending puts the low word first (bytes 00 00 80 00 for that minimum); prepending the
        // low byte and then the high byte leaves the high word first instead.
        if (info.IsKnown())
            baBytes.append(char(nWord >> 8)).append(char(nWord & 0xFF));
        else
            baBytes.prepend(char(nWord & 0xFF)).prepend(char(nWord >> 8));
    }
    return baBytes;
}

// The seven enumerators walked by the two loops that check every row.
const QList<RegType> kAllTypes { RegType::U16, RegType::I16, RegType::U32, RegType::I32,
    RegType::H16, RegType::Unknown, RegType::Unknown32 };

} // namespace

// The register-type table, the parse of type texts and the one decoder.
class TstRegisterType : public QObject
{
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<RegType>("type");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("registers");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::newRow("U16") << "U16" << RegType::U16 << true << 1 << false << false << 0LL
                             << 65535LL;
        QTest::newRow("I16") << "I16" << RegType::I16 << true << 1 << true << false << -32768LL
                             << 32767LL;
        QTest::newRow("U32") << "U32" << RegType::U32 << true << 2 << false << false << 0LL
                             << 4294967295LL;
        QTest::newRow("I32") << "I32" << RegType::I32 << true << 2 << true << false << -2147483648LL
                             << 2147483647LL;
        QTest::newRow("H16") << "H16" << RegType::H16 << true << 1 << false << true << 0LL
                             << 65535LL;
        // Texts are compared exactly; whatever names no type is unknown, two
        // registers wide when it contains "32".
        QTest::newRow("empty") << "" << RegType::Unknown << false << 1 << false << false << 0LL
                               << 65535LL;
        QTest::newRow("lower case")
            << "i16" << RegType::Unknown << false << 1 << false << false << 0LL << 65535LL;
        QTest::newRow("trailing space")
            << "U16 " << RegType::Unknown << false << 1 << false << false << 0LL << 65535LL;
        // An unknown 32-bit text reads as unsigned but tops out at 2147483647, not 4294967295; the
        // decoder rows below keep to the same edge.
        QTest::newRow("other 32") << "F32" << RegType::Unknown32 << false << 2 << false << false
                                  << 0LL << 2147483647LL;
        // Parsing is exact, not by prefix: a known name with extra text after it is unknown.
        QTest::newRow("longer known text") << "I32XXXXXXXX" << RegType::Unknown32 << false << 2
                                           << false << false << 0LL << 2147483647LL;
    }
    void table()
    {
        QFETCH(QString, text);
        QFETCH(RegType, type);
        QFETCH(bool, known);
        QFETCH(int, registers);
        QFETCH(bool, isSigned);
        QFETCH(bool, hex);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QCOMPARE(ParseRegType(text), type);
        const RegTypeInfo& info = RegTypeInfoOf(type);
        QCOMPARE(info.eType, type);
        QCOMPARE(info.IsKnown(), known);
        // Only known rows carry the text as their name; unknown texts share one row.
        if (known)
            QCOMPARE(QString::fromLatin1(info.pszName), text);
        QCOMPARE(info.nRegisters, registers);
        QCOMPARE(info.Bytes(), 2 * registers);
        QCOMPARE(info.bSigned, isSigned);
        QCOMPARE(info.bHex, hex);
        QCOMPARE(info.nMin, min);
        QCOMPARE(info.nMax, max);

        // RegTypeText resolves the same type as ParseRegType and reads back the text unchanged,
        // case and trailing space included.
        const RegTypeText typeText(text);
        QCOMPARE(typeText.Type(), type);
        QCOMPARE(static_cast<const QString&>(typeText), text);
    }

    // Every type's row is found by its enumerator, and its name parses back to it.
    void rowsFollowTheEnumeration()
    {
        for (RegType eType : kAllTypes) {
            const RegTypeInfo& info = RegTypeInfoOf(eType);
            QCOMPARE(info.eType, eType);
            if (info.IsKnown())
                QCOMPARE(ParseRegType(QString::fromLatin1(info.pszName)), eType);
        }
        // An enumerator value outside the table falls back to the Unknown row.
        QCOMPARE(RegTypeInfoOf(RegType(99)).eType, RegType::Unknown);
        // A default RegTypeText resolves like the empty text.
        QCOMPARE(RegTypeText().Type(), RegType::Unknown);
    }

    void decodes_data()
    {
        QTest::addColumn<RegType>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("raw");
        const auto h = [](const char* psz) { return QByteArray::fromHex(psz); };
        // 0xff38 is 65336; as a signed 16-bit value that is 65336 - 65536 = -200.
        QTest::newRow("I16") << RegType::I16 << h("ff38") << -200LL;
        QTest::newRow("U16") << RegType::U16 << h("ff38") << 65336LL;
        QTest::newRow("H16") << RegType::H16 << h("01f4") << 500LL;
        // Low word 0x0002 comes first and high word 0x0001 second, so the value is 0x00010002 =
        // 65538.
        QTest::newRow("I32 low word first") << RegType::I32 << h("00020001") << 65538LL;
        QTest::newRow("I32") << RegType::I32 << h("fffeffff") << -2LL;
        QTest::newRow("U32") << RegType::U32 << h("fffeffff") << 4294967294LL;
        // Another count than the type's: one plain big-endian number.
        QTest::newRow("I32 with two bytes") << RegType::I32 << h("0005") << 5LL;
        QTest::newRow("I16 with four bytes") << RegType::I16 << h("00010002") << 65538LL;
        // A single byte is not sign-extended: ff gives 255.
        QTest::newRow("I16 with one byte") << RegType::I16 << h("ff") << 255LL;
        // With a mismatched count the value, not the byte count, decides: six bytes with leading
        // zeros give 7, while ffffffff gives 0.
        QTest::newRow("too wide for plain") << RegType::I16 << h("ffffffff") << 0LL;
        QTest::newRow("leading zeros") << RegType::U16 << h("000000000007") << 7LL;
        QTest::newRow("no bytes") << RegType::U16 << QByteArray() << 0LL;
        QTest::newRow("unknown plain") << RegType::Unknown << h("ff38") << 65336LL;
        QTest::newRow("unknown 32 big-endian") << RegType::Unknown32 << h("00010002") << 65538LL;
        // Unknown32's limit 2147483647 decodes to itself in rangesDecodeToThemselves, while
        // 0x80000000, one above it, gives 0.
        QTest::newRow("unknown 32 too large") << RegType::Unknown32 << h("80000000") << 0LL;
    }
    void decodes()
    {
        QFETCH(RegType, type);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, raw);
        QCOMPARE(RegRawValue(type, bytes), raw);
    }

    // The decoder and the table's ranges agree: the registers of each type's
    // limits read back as the limits (signs and word order included).
    void rangesDecodeToThemselves()
    {
        for (RegType eType : kAllTypes) {
            const RegTypeInfo& info = RegTypeInfoOf(eType);
            // Each type's minimum and maximum, encoded as they travel, must decode to the same
            // number.
            for (qint64 nLimit : { info.nMin, info.nMax }) {
                const QByteArray baBytes = Registers(info, nLimit);
                QVERIFY2(RegRawValue(eType, baBytes) == nLimit,
                    qPrintable(QStringLiteral("%1 %2").arg(int(eType)).arg(nLimit)));
            }
        }
    }

    void patternValue_data()
    {
        QTest::addColumn<RegType>("type");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<qint64>("value");
        // -2 read as an unsigned 32-bit pattern is 2^32 - 2 = 4294967294; among these rows only
        // U32 changes the number.
        QTest::newRow("U32 above 2^31") << RegType::U32 << -2 << 4294967294LL;
        QTest::newRow("I32") << RegType::I32 << -2 << -2LL;
        QTest::newRow("U16 as given") << RegType::U16 << -2 << -2LL;
        QTest::newRow("unknown 32") << RegType::Unknown32 << -2 << -2LL;
        QTest::newRow("U32 positive") << RegType::U32 << 7 << 7LL;
    }
    void patternValue()
    {
        QFETCH(RegType, type);
        QFETCH(int, pattern);
        QFETCH(qint64, value);
        QCOMPARE(RegPatternValue(type, pattern), value);
    }

    void hexText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const auto h = [](const char* psz) { return QByteArray::fromHex(psz); };
        // The text is 0x plus the bytes in lower-case hex, in the order given, whatever their
        // count.
        QTest::newRow("one register") << h("01f4") << "0x01f4";
        QTest::newRow("lower case") << h("abcd") << "0xabcd";
        QTest::newRow("other count, bytes in order") << h("000102") << "0x000102";
        QTest::newRow("no bytes") << QByteArray() << "0x";
    }
    void hexText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(RegHexText(RegType::H16, bytes), text);
    }
};

// Runs under a core application without a GUI.
QTEST_GUILESS_MAIN(TstRegisterType)
#include "tst_registertype.moc"
