/*
 * Data-driven Qt Test cases for the value conversions and the PARAMS reader in paramsdef.h. For
 * each case QtTest first runs the slot ending in _data to build a table of named rows, then runs
 * the slot of the same base name once per row; that slot uses QFETCH to read the row's columns.
 * RawToDisplay and DisplayToRaw turn register text into shown text and back, scaled by the
 * coefficient. DisplayToRawChecked does the same but reports refusal. DecodeReadValue and
 * DecodeWriteEcho turn bus bytes into raw text. The final two slots read the PARAMS section, first
 * from inline XML and then from the bundled model file.
 */
#include "paramsdef.h"

#include <QDomDocument>
#include <QtTest>

// Value conversions between register values and shown texts, and reading the
// PARAMS section of a description.
class TstParamsDef : public QObject
{
    Q_OBJECT
private slots:
    // The number of decimals shown follows the coefficient: 1500 × 0.1 gives 150.0 with one
    // decimal, and -200 × 0.01 gives -2.00 with two. H16 text passes through unscaled. An empty
    // coefficient gives "0". An empty raw value counts as zero, formatted as "0.0".
    void rawToDisplay_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one decimal") << "1500"
                                     << "U16"
                                     << "0.1"
                                     << "150.0";
        QTest::newRow("negative two decimals") << "-200"
                                               << "I16"
                                               << "0.01"
                                               << "-2.00";
        QTest::newRow("integer coefficient") << "30"
                                             << "U16"
                                             << "10"
                                             << "300";
        QTest::newRow("H16 unchanged") << "1F4"
                                       << "H16"
                                       << "0.1"
                                       << "1F4";
        QTest::newRow("empty coefficient") << "1234"
                                           << "U16"
                                           << ""
                                           << "0";
        QTest::newRow("empty raw") << ""
                                   << "U16"
                                   << "0.1"
                                   << "0.0";
        // 4294967294 is above the int maximum of 2147483647, so this row expects U32 text to be
        // shown unsigned rather than wrapped to a negative number.
        QTest::newRow("32-bit beyond int") << "4294967294"
                                           << "U32"
                                           << "1"
                                           << "4294967294";
        QTest::newRow("three decimals") << "-5"
                                        << "I16"
                                        << "0.001"
                                        << "-0.005";
    }
    void rawToDisplay()
    {
        QFETCH(QString, raw);
        QFETCH(QString, type);
        QFETCH(QString, coef);
        QFETCH(QString, shown);
        // The type column is text and goes through ParseRegType, so these rows also cover type
        // parsing.
        QCOMPARE(RawToDisplay(raw, ParseRegType(type), coef), shown);
    }

    // The unit suffix is removed before parsing, so 150.0rpm / 0.1 gives 1500. With a decimal
    // coefficient the quotient is rounded half away from zero: -0.25 / 0.1 = -2.5 gives -3, and
    // 0.24 / 0.1 = 2.4 gives 2.
    void displayToRaw_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("raw");
        QTest::newRow("unit removed") << "150.0rpm"
                                      << "U16"
                                      << "0.1"
                                      << "rpm" << 1500;
        QTest::newRow("round negative") << "-0.26"
                                        << "I16"
                                        << "0.1"
                                        << "" << -3;
        QTest::newRow("round positive") << "0.24"
                                        << "I16"
                                        << "0.1"
                                        << "" << 2;
        QTest::newRow("half away from zero") << "-0.25"
                                             << "I16"
                                             << "0.1"
                                             << "" << -3;
        QTest::newRow("integer coefficient") << "300"
                                             << "U16"
                                             << "10"
                                             << "" << 30;
        // 305 / 10 is 30.5, and the row expects 30, not the 31 that rounding would give, so an
        // integer coefficient divides without rounding.
        QTest::newRow("truncated") << "305"
                                   << "U16"
                                   << "10"
                                   << "" << 30;
        // The H16 text carries a 0x prefix and is read as hexadecimal: 0x01f4 is 500.
        QTest::newRow("H16") << "0x01f4"
                             << "H16"
                             << "1"
                             << "" << 500;
        // A zero, empty or 0.0 coefficient yields 0 instead of a division.
        QTest::newRow("zero coefficient no crash") << "300"
                                                   << "U16"
                                                   << "0"
                                                   << "" << 0;
        QTest::newRow("empty coefficient no crash") << "300"
                                                    << "U16"
                                                    << ""
                                                    << "" << 0;
        QTest::newRow("zero decimal coefficient") << "3.0"
                                                  << "U16"
                                                  << "0.0"
                                                  << "" << 0;
        // The quotient 2147483648 does not fit in int, and the row expects the int minimum back,
        // the same value that went in.
        QTest::newRow("int min by minus one") << "-2147483648"
                                              << "I32"
                                              << "-1"
                                              << "" << int(0x80000000);
    }
    void displayToRaw()
    {
        QFETCH(QString, shown);
        QFETCH(QString, type);
        QFETCH(QString, coef);
        QFETCH(QString, unit);
        QFETCH(int, raw);
        QCOMPARE(DisplayToRaw(shown, ParseRegType(type), coef, unit), raw);
    }

    // DisplayToRawChecked returns success and fills the raw value only when the result fits the
    // type: U16 0..65535, I16 -32768..32767, H16 up to 0xFFFF. For example, 6553.6 / 0.1 = 65536
    // is one past the U16 maximum. With coefficient 1, text such as 150.5 that is not a whole
    // number is refused here, whereas DisplayToRaw would truncate it. U8 is an unknown type and is
    // refused.
    void displayToRawChecked_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("raw");
        QTest::newRow("scaled") << "150.0"
                                << "U16"
                                << "0.1" << true << 1500;
        // 3000000000 fits 32 unsigned bits, and the expected qint32 keeps its bit pattern,
        // int(3000000000u).
        QTest::newRow("U32 above 2^31") << "3000000000"
                                        << "U32"
                                        << "1" << true << int(3000000000u);
        QTest::newRow("I16 negative") << "-2.00"
                                      << "I16"
                                      << "0.01" << true << -200;
        QTest::newRow("H16 upper") << "0xFFFF"
                                   << "H16"
                                   << "" << true << 0xFFFF;
        QTest::newRow("not a number") << "abc"
                                      << "U16"
                                      << "1" << false << 0;
        QTest::newRow("empty value") << ""
                                     << "U16"
                                     << "1" << false << 0;
        QTest::newRow("zero coefficient") << "5"
                                          << "U16"
                                          << "0" << false << 0;
        QTest::newRow("empty coefficient") << "5"
                                           << "U16"
                                           << "" << false << 0;
        QTest::newRow("coefficient not a number") << "5"
                                                  << "U16"
                                                  << "x" << false << 0;
        QTest::newRow("U16 negative") << "-1"
                                      << "U16"
                                      << "1" << false << 0;
        QTest::newRow("U16 too large") << "6553.6"
                                       << "U16"
                                       << "0.1" << false << 0;
        QTest::newRow("I16 too small") << "-32769"
                                       << "I16"
                                       << "1" << false << 0;
        QTest::newRow("H16 too large") << "0x10000"
                                       << "H16"
                                       << "1" << false << 0;
        QTest::newRow("decimal for integer coefficient") << "150.5"
                                                         << "U16"
                                                         << "1" << false << 0;
        QTest::newRow("unknown type") << "5"
                                      << "U8"
                                      << "1" << false << 0;
        // A negative coefficient is accepted: -5 / -1 gives 5, which is inside the U16 range.
        QTest::newRow("negative coefficient") << "-5"
                                              << "U16"
                                              << "-1" << true << 5;
        // Found by fuzzing parameter files: this division used to trap.
        QTest::newRow("smallest 64-bit value by -1") << "-9223372036854775808"
                                                     << "I32"
                                                     << "-1" << false << 0;
    }
    void displayToRawChecked()
    {
        QFETCH(QString, shown);
        QFETCH(QString, type);
        QFETCH(QString, coef);
        QFETCH(bool, ok);
        QFETCH(int, raw);
        // The raw output is compared only on success, so what a refusal leaves in nRaw is not
        // checked.
        qint32 nRaw = 0;
        QCOMPARE(DisplayToRawChecked(shown, ParseRegType(type), coef, QString(), nRaw), ok);
        if (ok)
            QCOMPARE(nRaw, raw);
    }

    // Bytes are read big-endian within each 16-bit word: 0xff38 is -200 as I16 and 65336 as U16.
    // For 32-bit types the first word is the low half: the words fffe and ffff give 0xfffffffe,
    // which is -2 as I32 and 4294967294 as U32. H16 text is 0x followed by four lowercase digits.
    // A missing payload gives "0".
    void decodeReadValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("raw");
        QTest::newRow("I16") << "I16" << QByteArray::fromHex("ff38") << "-200";
        QTest::newRow("U16") << "U16" << QByteArray::fromHex("ff38") << "65336";
        QTest::newRow("I32") << "I32" << QByteArray::fromHex("fffeffff") << "-2";
        QTest::newRow("U32") << "U32" << QByteArray::fromHex("fffeffff") << "4294967294";
        QTest::newRow("H16") << "H16" << QByteArray::fromHex("01f4") << "0x01f4";
        // These rows check lengths that do not match the type: two bytes as I32 give 5, and four
        // bytes as U16 give 258, which is 0x0102.
        QTest::newRow("I32 with two bytes") << "I32" << QByteArray::fromHex("0005") << "5";
        QTest::newRow("U16 with four bytes") << "U16" << QByteArray::fromHex("00000102") << "258";
        // X is not a known type. These rows expect 0 for 0x80000000, which is above the int
        // maximum, and 7 for six bytes whose leading zeros do not matter.
        QTest::newRow("too large for int") << "X" << QByteArray::fromHex("80000000") << "0";
        QTest::newRow("long with leading zeros")
            << "X" << QByteArray::fromHex("000000000007") << "7";
        QTest::newRow("no data") << "U16" << QByteArray() << "0";
    }
    void decodeReadValue()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, data);
        QFETCH(QString, raw);
        QCOMPARE(DecodeReadValue(ParseRegType(type), data), raw);
    }

    // A write echo carries one 16-bit word, so 16-bit types decode it: 0xff38 is -200 as I16 and
    // 65336 as U16. The 32-bit types give empty text.
    void decodeWriteEcho_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("raw");
        QTest::newRow("H16") << "H16" << 0x001a << "0x001a";
        QTest::newRow("U16") << "U16" << 0xff38 << "65336";
        QTest::newRow("I16") << "I16" << 0xff38 << "-200";
        QTest::newRow("I32") << "I32" << 1 << "";
        QTest::newRow("U32") << "U32" << 1 << "";
    }
    void decodeWriteEcho()
    {
        QFETCH(QString, type);
        QFETCH(int, value);
        QFETCH(QString, raw);
        // The int column is narrowed to quint16, which is the width of an echoed word.
        QCOMPARE(DecodeWriteEcho(ParseRegType(type), quint16(value)), raw);
    }

    // The inline XML covers the reader's edge cases: addresses written with an H prefix or an h
    // suffix, an XML comment among the PARAM elements, a PARAM whose only child is not an OPTION,
    // a lowercase option element, a non-numeric choice value, and a non-PARAMGROUP sibling between
    // two groups.
    void readSection()
    {
        QDomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral(R"(<SERV name="T"><PARAMS>
            <PARAMGROUP name="A">
              <PARAM id="1" name="plain" addr="H2001" type="U16" min="0" max="10" coef="1" unit="V" def="3"/>
              <PARAM id="2" name="choice" addr="2002h" type="U16"><OPTION name="on" val="1"/></PARAM>
              <!-- a comment is a row too -->
              <PARAM id="4" name="no choices" addr="2004" type="U16"><NOTE/></PARAM>
              <PARAM id="5" name="odd" addr="2005" type="U16"><option name="x" val="1"/><OPTION name="y" val="z"/></PARAM>
            </PARAMGROUP>
            <OTHER/>
            <PARAMGROUP name="B"><PARAM id="6" addr="2100" type="I32"/></PARAMGROUP>
            </PARAMS></SERV>)")));
        const QList<STU_PARAM_GROUP> listGroups
            = ReadParamsSection(doc.documentElement().firstChildElement(QStringLiteral("PARAMS")));
        // The OTHER element is skipped, so only the two PARAMGROUP elements become groups, and B
        // is second.
        QCOMPARE(listGroups.size(), 2);
        QCOMPARE(listGroups.at(1).strName, QStringLiteral("B"));
        const STU_PARAM_GROUP& a = listGroups.at(0);
        // There are four PARAM elements plus the XML comment, and the comment also becomes a row,
        // so group A has five rows.
        QCOMPARE(a.listParams.size(), 5);

        const STU_SERVO_PARAMS& plain = a.listParams.at(0);
        // Both H2001 and 2002h are stored as bare hex digits.
        QCOMPARE(plain.strAddr, QStringLiteral("2001"));
        QCOMPARE(plain.strUnit, QStringLiteral("V"));
        QCOMPARE(plain.strDef, QStringLiteral("3"));
        QVERIFY(plain.strValue.isEmpty());
        QVERIFY(!plain.bOption);
        // listOptions holds one entry per row, even an empty one, so it stays index-aligned with
        // listParams.
        QVERIFY(a.listOptions.at(0).isEmpty());

        QCOMPARE(a.listParams.at(1).strAddr, QStringLiteral("2002"));
        QVERIFY(a.listParams.at(1).bOption);
        QCOMPARE(a.listOptions.at(1).size(), 1);
        QCOMPARE(a.listOptions.at(1).at(0).strName, QStringLiteral("on"));
        QCOMPARE(a.listOptions.at(1).at(0).nVal, 1);
        QVERIFY(a.listParams.at(1).strMin.isEmpty());

        // The row made from the XML comment has no id.
        QVERIFY(a.listParams.at(2).strId.isEmpty());
        QVERIFY(!a.listParams.at(2).bOption);

        // A PARAM with any child element, here a NOTE, is marked as an option parameter even
        // though no choices were read.
        QVERIFY(a.listParams.at(3).bOption);
        QVERIFY(a.listOptions.at(3).isEmpty());

        // Only OPTION (exact) children are choices; a value that is no number is 0.
        QCOMPARE(a.listOptions.at(4).size(), 1);
        QCOMPARE(a.listOptions.at(4).at(0).nVal, 0);
    }

    // The bundled model must read cleanly: every parameter convertible, addresses
    // unique and inside the parameter range.
    void bundledModel()
    {
        // The path comes from the SERVO_SOURCE_DIR environment variable; if the variable is unset
        // the path is wrong and the open check fails.
        QFile file(
            qEnvironmentVariable("SERVO_SOURCE_DIR") + QStringLiteral("/servodata/TV-S200.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&file));
        const QList<STU_PARAM_GROUP> listGroups
            = ReadParamsSection(doc.documentElement().firstChildElement(QStringLiteral("PARAMS")));
        QVERIFY(listGroups.size() >= 5);
        // setRegs collects every register each parameter spans, which is nRegisters starting at
        // its address, so any two parameters that overlap fail the check.
        QSet<uint> setRegs;
        int nCount = 0;
        for (const STU_PARAM_GROUP& stuGroup : listGroups) {
            for (int i = 0; i < stuGroup.listParams.size(); ++i) {
                const STU_SERVO_PARAMS& p = stuGroup.listParams.at(i);
                ++nCount;
                QVERIFY2(IsKnownParamType(p.strType.Type()), qPrintable(p.strId));
                QVERIFY2(!IsCoefZero(p.strType.Type(), p.strCoef), qPrintable(p.strId));
                QVERIFY2(p.bOption == !stuGroup.listOptions.at(i).isEmpty(), qPrintable(p.strId));
                bool bOk = false;
                // Addresses are read as hexadecimal and must lie strictly between 0x2000 and
                // 0x2800.
                const uint nAddr = p.strAddr.toUInt(&bOk, 16);
                QVERIFY2(bOk && nAddr > 0x2000 && nAddr < 0x2800, qPrintable(p.strId));
                for (uint r = nAddr; r < nAddr + uint(p.strType.Info().nRegisters); ++r) {
                    QVERIFY2(!setRegs.contains(r), qPrintable(p.strId));
                    setRegs.insert(r);
                }
                qint32 nRaw = 0;
                // Each default must survive a round trip: raw default, then shown text, then the
                // checked conversion back to raw, with the parameter's unit.
                QVERIFY2(DisplayToRawChecked(RawToDisplay(p.strDef, p.strType.Type(), p.strCoef),
                             p.strType.Type(), p.strCoef, p.strUnit, nRaw),
                    qPrintable(p.strId));
            }
        }
        // Requiring more than 100 parameters catches a file that was only partly read.
        QVERIFY(nCount > 100);
    }
};

// The macro runs every private slot under a QCoreApplication with no GUI. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstParamsDef)
#include "tst_paramsdef.moc"
