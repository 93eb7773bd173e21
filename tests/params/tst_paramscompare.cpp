/*
 * Checks the comparison of a drive's values against parameter file lines or against the model's
 * defaults. Each test builds a seven-parameter model from inline XML and gives one raw drive
 * string per model parameter, in model order; an empty string stands for a failed read.
 * CompareWithLines and CompareWithDefaults return rows with a state and shown texts, lines set
 * apart with a reason, and counts; the tests check all of them. Further tests check that each
 * defaults row's line passes the download check and yields the same raw value, and check the
 * spreadsheet export of a result.
 */
#include "paramscompare.h"

#include <QDomDocument>
#include <QtTest>

// Lets CompareApart be a column type in the data-driven test.
Q_DECLARE_METATYPE(CompareApart)

// The drive's values against a parameter file or the model's defaults.
class TstParamsCompare : public QObject
{
    Q_OBJECT
private:
    // Seven parameters; P0.06's default does not read as a number.
    static STU_PARAM_MODEL Model()
    {
        QDomDocument doc;
        doc.setContent(QStringLiteral(R"(<SERV name="T">
 <PARAMS>
  <PARAMGROUP name="G">
   <PARAM id="P0.01" name="speed" addr="2010H" type="U16" min="0" max="1000" coef="0.1" unit="rpm" def="5"/>
   <PARAM id="P0.02" name="mode" addr="2001H" type="U16" min="0" max="5" coef="1" unit="" def="1">
    <OPTION name="位置模式" val="0"/><OPTION name="速度模式" val="1"/><OPTION name="A,B" val="2"/>
   </PARAM>
   <PARAM id="P0.03" name="mask" addr="2011H" type="H16" min="0x0000" max="0x00FF" coef="1" unit="" def="0x00A5"/>
  </PARAMGROUP>
  <PARAMGROUP name="H">
   <PARAM id="P1.01" name="pos" addr="2012H" type="I32" min="-100000" max="100000" coef="1" unit="p" def="-2"/>
   <PARAM id="P1.02" name="gear" addr="2014H" type="U32" min="1" max="4000000000" coef="1" unit="" def="1"/>
   <PARAM id="P1.03" name="bad" addr="2016H" type="U16" min="0" max="9" coef="1" unit="" def="x"/>
   <PARAM id="P1.04" name="guarded" addr="5024H" type="U16" min="0" max="9" coef="1" unit="" def="0"/>
  </PARAMGROUP>
 </PARAMS>
</SERV>)"));
        const QDomElement root = doc.documentElement();
        // The set passed beside the parsed section names 0x5024, P1.04's register; againstDefaults
        // clears setProtected before checking download lines.
        return BuildParamModel(ReadParamsSection(root.firstChildElement("PARAMS")), { 0x5024 });
    }

    // Ten fields in download order: id, name, address, type, min 0, max 100, coefficient, empty
    // unit, value, default 0.
    static QString Line(const QString& strId, const QString& strAddr, const QString& strType,
        const QString& strCoef, const QString& strValue)
    {
        return QStringList { strId, "n", strAddr, strType, "0", "100", strCoef, "", strValue, "0" }
            .join(',');
    }

private slots:
    // One file line against the drive's value of its parameter.
    void oneLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("driveRaw");
        QTest::addColumn<QString>("state"); // 相同/不同/未知, or "apart"
        QTest::addColumn<QString>("driveShown");
        QTest::addColumn<QString>("refShown");
        QTest::addColumn<CompareApart>("why");

        // Rows that are not set apart never read this column; Columns only fills it.
        const CompareApart none = CompareApart::Columns;
        // Raw 1500 times coefficient 0.1 shows as 150.0, equal to the line's value.
        QTest::newRow("equal, scaled") << Line("P0.01", "2010", "U16", "0.1", "150.0") << "1500"
                                       << "相同"
                                       << "150.0"
                                       << "150.0" << none;
        // An address with the H suffix matches the model as the bare number does.
        QTest::newRow("different, scaled")
            << Line("P0.01", "2010H", "U16", "0.1", "150.0") << "1501"
            << "不同"
            << "150.1"
            << "150.0" << none;
        // 200.0 is raw 2000, above the model's 1000 and the line's own 100, yet it is still
        // compared rather than set apart.
        QTest::newRow("outside the limits, still compared")
            << Line("P0.01", "2010", "U16", "0.1", "200.0") << "1000"
            << "不同"
            << "100.0"
            << "200.0" << none;
        // The line may name an option by its text; raw 1 shows as that option's text on both
        // sides.
        QTest::newRow("option by its text") << Line("P0.02", "2001", "U16", "1", "速度模式") << "1"
                                            << "相同"
                                            << "速度模式"
                                            << "速度模式" << none;
        QTest::newRow("option different") << Line("P0.02", "2001", "U16", "1", "速度模式") << "0"
                                          << "不同"
                                          << "位置模式"
                                          << "速度模式" << none;
        // Value 2 is read as a number and shown as its option text "A,B"; raw 7 is no choice, so
        // the drive side shows the bare number.
        QTest::newRow("option with a comma, by number, drive off the choices")
            << Line("P0.02", "2001", "U16", "1", "2") << "7"
            << "不同"
            << "7"
            << "A,B" << none;
        // Hex compares without regard to case and shows as lowercase four digits.
        QTest::newRow("H16 in either case")
            << Line("P0.03", "2011", "H16", "1", "0x00A5") << "0x00a5"
            << "相同"
            << "0x00a5"
            << "0x00a5" << none;
        // "a5" without a prefix is still read as hex and shown padded as 0x00a5.
        QTest::newRow("H16 different") << Line("P0.03", "2011", "H16", "1", "a5") << "0x00a6"
                                       << "不同"
                                       << "0x00a6"
                                       << "0x00a5" << none;
        QTest::newRow("I32 negative") << Line("P1.01", "2012", "I32", "1", "-70000") << "-70000"
                                      << "相同"
                                      << "-70000"
                                      << "-70000" << none;
        // 4000000000 is above the signed 32-bit range but valid for U32.
        QTest::newRow("U32 above 2^31")
            << Line("P1.02", "2014", "U32", "1", "4000000000") << "4000000000"
            << "相同"
            << "4000000000"
            << "4000000000" << none;
        // Equal low words: only the high word tells them apart.
        QTest::newRow("32-bit, high word differs")
            << Line("P1.02", "2014", "U32", "1", "65537") << "1"
            << "不同"
            << "1"
            << "65537" << none;
        // An empty raw string is a failed read: the state is unknown and the drive side is empty.
        QTest::newRow("unreadable row") << Line("P0.01", "2010", "U16", "0.1", "150.0") << ""
                                        << "未知"
                                        << ""
                                        << "150.0" << none;
        // Read but not a value: never equal by accident.
        QTest::newRow("garbage read") << Line("P0.01", "2010", "U16", "0.1", "0.0") << "abc"
                                      << "未知"
                                      << ""
                                      << "0.0" << none;
        // P1.04's register is in the set given to BuildParamModel, and it is still compared like
        // any other.
        QTest::newRow("guarded register is only read")
            << Line("P1.04", "5024", "U16", "1", "3") << "3"
            << "相同"
            << "3"
            << "3" << none;
        // An id the model lacks is set apart, not compared.
        QTest::newRow("not in the model") << Line("P9.99", "2010", "U16", "0.1", "1") << "1"
                                          << "apart"
                                          << ""
                                          << "" << CompareApart::NotInModel;
        // The coefficient differs from the model's 0.1, so equal raw text does not make the line
        // comparable.
        QTest::newRow("other coefficient, same raw text")
            << Line("P0.01", "2010", "U16", "1", "1500") << "1500"
            << "apart"
            << ""
            << "" << CompareApart::CoefDiffers;
        // I16 against the model's U16.
        QTest::newRow("other type") << Line("P0.01", "2010", "I16", "0.1", "1") << "10"
                                    << "apart"
                                    << ""
                                    << "" << CompareApart::TypeDiffers;
        // 2011 is P0.03's register, not P0.01's.
        QTest::newRow("other address") << Line("P0.01", "2011", "U16", "0.1", "1") << "10"
                                       << "apart"
                                       << ""
                                       << "" << CompareApart::AddressDiffers;
        // Nine fields instead of ten are set apart as a column fault.
        QTest::newRow("nine fields") << "P0.01,n,2010,U16,0,100,0.1,,1"
                                     << "10"
                                     << "apart"
                                     << ""
                                     << "" << CompareApart::Columns;
        // A value that does not parse is set apart for its value.
        QTest::newRow("value not a number") << Line("P0.01", "2010", "U16", "0.1", "fast") << "10"
                                            << "apart"
                                            << ""
                                            << "" << CompareApart::Value;
        // Option text that names no choice is set apart the same way.
        QTest::newRow("option text not a choice")
            << Line("P0.02", "2001", "U16", "1", "半开") << "1"
            << "apart"
            << ""
            << "" << CompareApart::Value;
    }
    void oneLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, driveRaw);
        QFETCH(QString, state);
        QFETCH(QString, driveShown);
        QFETCH(QString, refShown);
        QFETCH(CompareApart, why);

        const STU_PARAM_MODEL stuModel = Model();
        // The id is the line's first field.
        const QString strId = line.section(',', 0, 0);
        QStringList listRaw;
        // Only the line's own parameter gets the case's raw string; all others read "0".
        for (const STU_SERVO_PARAMS& stuParam : stuModel.listParams)
            listRaw.append(stuParam.strId == strId ? driveRaw : QStringLiteral("0"));
        // The first given line is numbered 2, as if after a header row.
        const STU_COMPARE_RESULT stuResult = CompareWithLines(stuModel, listRaw, { line });
        if (state == QLatin1String("apart")) {
            QVERIFY(stuResult.listRows.isEmpty());
            QCOMPARE(stuResult.nApart, 1);
            QCOMPARE(stuResult.listApart.first().eWhy, why);
            QCOMPARE(stuResult.listApart.first().nLine, 2);
            QCOMPARE(stuResult.listApart.first().strId, strId);
            QVERIFY(!stuResult.listApart.first().strWhy.isEmpty());
            // A set-apart line covers no parameter, so all seven count as missing from the file.
            QCOMPARE(stuResult.nNotInFile, stuModel.listParams.size());
            return;
        }
        QCOMPARE(stuResult.listRows.size(), 1);
        QCOMPARE(stuResult.nApart, 0);
        const STU_COMPARE_ROW& stuRow = stuResult.listRows.first();
        QCOMPARE(stuModel.listParams.at(stuRow.nParam).strId, strId);
        QCOMPARE(CompareStateText(stuRow.eState), state);
        QCOMPARE(stuRow.strDriveShown, driveShown);
        QCOMPARE(stuRow.strRefShown, refShown);
        QCOMPARE(stuRow.strLine, line);
        QCOMPARE(stuRow.nLine, 2);
        // The one row adds to exactly one of the three counters.
        QCOMPARE(stuResult.nEqual + stuResult.nDifferent + stuResult.nUnknown, 1);
        QCOMPARE(stuResult.nNotInFile, stuModel.listParams.size() - 1);
    }

    // A whole file: rows in file order, a second line of a parameter set apart,
    // the counts, and the parameters the file leaves out.
    void wholeFile()
    {
        const STU_PARAM_MODEL stuModel = Model();
        // Raw values by model order: P0.01 1500, P0.02 1, P0.03 unread, P1.01 -3, P1.02 1, P1.03
        // 0, P1.04 0.
        const QStringList listRaw { "1500", "1", "", "-3", "1", "0", "0" };
        const STU_COMPARE_RESULT stuResult = CompareWithLines(stuModel, listRaw,
            { Line("P1.01", "2012", "I32", "1", "-2"), Line("P0.01", "2010", "U16", "0.1", "150.0"),
                "", Line("P0.03", "2011", "H16", "1", "0x0001"),
                Line("P1.01", "2012", "I32", "1", "-3") });
        QCOMPARE(stuResult.listRows.size(), 3);
        QCOMPARE(stuResult.listRows.at(0).nParam, 3);
        QCOMPARE(stuResult.listRows.at(0).eState, CompareState::Different);
        QCOMPARE(stuResult.listRows.at(1).eState, CompareState::Equal);
        QCOMPARE(stuResult.listRows.at(2).eState, CompareState::Unknown);
        QCOMPARE(stuResult.listRows.at(2).nLine, 5);
        QCOMPARE(stuResult.nDifferent, 1);
        QCOMPARE(stuResult.nEqual, 1);
        QCOMPARE(stuResult.nUnknown, 1);
        QCOMPARE(stuResult.nApart, 2);
        QCOMPARE(stuResult.listApart.at(0).eWhy, CompareApart::Columns);
        QCOMPARE(stuResult.listApart.at(0).nLine, 4);
        QCOMPARE(stuResult.listApart.at(1).eWhy, CompareApart::Duplicate);
        QCOMPARE(stuResult.listApart.at(1).strWhy, QStringLiteral("与第 2 行是同一参数"));
        // Three parameters appear in the file; the other four are counted as left out.
        QCOMPARE(stuResult.nNotInFile, 4);
    }

    // A file of junk: every line counted, the reasons kept for the first lines only.
    void junkFileKeepsFewReasons()
    {
        const STU_PARAM_MODEL stuModel = Model();
        QStringList listLines;
        // Each line has three fields, so each is set apart for its columns.
        for (int i = 0; i < kMaxApartKept + 500; ++i)
            listLines.append(QStringLiteral("a,b,c"));
        const STU_COMPARE_RESULT stuResult = CompareWithLines(stuModel, {}, listLines);
        QVERIFY(stuResult.listRows.isEmpty());
        QCOMPARE(stuResult.nApart, kMaxApartKept + 500);
        QCOMPARE(stuResult.listApart.size(), kMaxApartKept);
        // Lines start at 2, so the last kept reason belongs to line kMaxApartKept + 1.
        QCOMPARE(stuResult.listApart.last().nLine, kMaxApartKept + 1);
        QCOMPARE(stuResult.listApart.last().strWhy, QStringLiteral("应有 10 列，实有 3 列"));
    }

    // Against the defaults: every parameter of the model; the line of a
    // difference is one the download takes and that writes the default.
    void againstDefaults()
    {
        const STU_PARAM_MODEL stuModel = Model();
        // P0.01 raw 5 equals its default and shows as 0.5; P0.02 raw 2 differs from 1; P1.01 is
        // unread; P1.02 4294967295 differs from 1.
        const QStringList listRaw { "5", "2", "0x00a5", "", "4294967295", "3", "0" };
        const STU_COMPARE_RESULT stuResult = CompareWithDefaults(stuModel, listRaw);
        QCOMPARE(stuResult.listRows.size(), 6);
        // P1.03's default "x" is no number, so it is set apart and only six rows remain.
        QCOMPARE(stuResult.nApart, 1);
        QCOMPARE(stuResult.listApart.first().strId, QStringLiteral("P1.03"));
        QCOMPARE(stuResult.listApart.first().eWhy, CompareApart::Value);
        QCOMPARE(stuResult.nNotInFile, 0);
        QStringList listStates;
        QStringList listRef;
        for (const STU_COMPARE_ROW& stuRow : stuResult.listRows) {
            listStates.append(CompareStateText(stuRow.eState));
            listRef.append(stuRow.strRefShown);
            // Rows against defaults come from no file line, so their line number is 0.
            QCOMPARE(stuRow.nLine, 0);
        }
        QCOMPARE(listStates, QStringList({ "相同", "不同", "相同", "未知", "不同", "相同" }));
        QCOMPARE(listRef, QStringList({ "0.5", "速度模式", "0x00a5", "-2", "1", "0" }));

        STU_PARAM_MODEL stuOpen = stuModel;
        // With the protected set emptied the check also accepts P1.04's line, so every row's line
        // is checked.
        stuOpen.setProtected.clear();
        for (const STU_COMPARE_ROW& stuRow : stuResult.listRows) {
            STU_DOWNLOAD_LINE stuChecked;
            QCOMPARE(int(CheckDownloadLine(SplitParamLine(stuRow.strLine), stuOpen, stuChecked)),
                int(DownloadFault::None));
            // Each generated line, split and checked as a download line, yields exactly the raw
            // value the row compared against.
            QCOMPARE(stuChecked.nRaw, stuRow.nRefRaw);
        }
    }

    // The spreadsheet export: a byte order mark, quoted fields where needed.
    void csvExport()
    {
        const STU_PARAM_MODEL stuModel = Model();
        const STU_COMPARE_RESULT stuResult = CompareWithLines(stuModel,
            { "1500", "1", "", "", "", "", "" },
            { Line("P0.02", "2001", "U16", "1", "2"), Line("P0.01", "2010", "U16", "0.1", "150.0"),
                Line("P0.03", "2011", "H16", "1", "0x1"), "x,\"y\"" });
        const QByteArray baCsv = CompareCsv(stuResult, stuModel, QStringLiteral("文件值"));
        QVERIFY(baCsv.startsWith("\xEF\xBB\xBF"));
        // The three-byte UTF-8 byte order mark is cut off, then the text splits on CRLF; the final
        // empty entry shows that the output ends with CRLF.
        const QStringList listLines = QString::fromUtf8(baCsv.mid(3)).split("\r\n");
        // "A,B" is quoted for its comma, and the quotes in "y" are doubled inside a quoted field;
        // the set-apart line keeps its fields and states its reason in the result column.
        QCOMPARE(listLines,
            QStringList(
                { "ID,名称,驱动器值,文件值,单位,结果,行号", "P0.02,mode,速度模式,\"A,B\",,不同,2",
                    "P0.01,speed,150.0,150.0,rpm,相同,3", "P0.03,mask,读取失败,0x0001,,未知,4",
                    "x,\"\"\"y\"\"\",,,,无法对比：应有 10 列，实有 2 列,5", "" }));
    }
};

// No widgets are needed, so a console application is enough.
QTEST_GUILESS_MAIN(TstParamsCompare)
#include "tst_paramscompare.moc"
