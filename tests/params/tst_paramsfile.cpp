/*
 * Qt Test cases for parameter files, whose lines have ten comma-separated fields: id, name,
 * address, type, minimum, maximum, coefficient, unit, value and default. One part covers writing
 * and splitting lines, reading a file, the header and the rows written from a ParamsGroupModel.
 * Another builds a STU_PARAM_MODEL from inline PARAMS and ADJUST sections and checks, through
 * CheckDownloadLine and CheckDownloadLines, every refusal a download line can get and the text the
 * user is shown. The last part checks ReadBackMatches, which compares a value read from a register
 * with a file line.
 */
#include "paramsfile.h"
#include "paramsgroupmodel.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

// Parameter file lines: writing, reading back, the checks a download makes
// before it writes anything, and the read-back comparison.
class TstParamsFile : public QObject
{
    Q_OBJECT
private:
    // Only the address, type, coefficient, unit and value vary; the id, name, limits and default
    // are fixed because the read-back comparison does not take them from the line's own text.
    static QString Line(const QString& strAddr, const QString& strType, const QString& strCoef,
        const QString& strUnit, const QString& strValue)
    {
        return QStringList { "P0.01", "name", strAddr, strType, "0", "100", strCoef, strUnit,
            strValue, "0" }
            .join(',');
    }

    // A model of five parameters; its debug section guards register 5024 and
    // the register after the 32-bit parameter's pair.
    static STU_PARAM_MODEL Model()
    {
        // BuildParamModel combines the PARAMS rows with the registers ReadProtectedRegisters
        // collects from ADJUST. The choice named A,B contains an ASCII comma, which cannot survive
        // inside a line, and P0.06 has empty limits. P0.07's only child is an XML comment.
        QDomDocument doc;
        doc.setContent(QStringLiteral(R"(<SERV name="T">
 <PARAMS>
  <PARAMGROUP name="G">
   <PARAM id="P0.01" name="name" addr="2010H" type="U16" min="0" max="1000" coef="0.1" unit="rpm" def="0"/>
   <PARAM id="P0.02" name="mode" addr="2001H" type="U16" min="0" max="5" coef="1" unit="" def="0">
    <OPTION name="位置模式" val="0"/><OPTION name="速度模式" val="1"/><OPTION name="A,B" val="2"/>
   </PARAM>
   <PARAM id="P0.03" name="mask" addr="2011H" type="H16" min="0x0000" max="0x00FF" coef="1" unit="" def="0x0000"/>
   <PARAM id="P0.04" name="pos" addr="2012H" type="I32" min="-100000" max="100000" coef="1" unit="" def="0"/>
   <PARAM id="P0.05" name="gear" addr="2014H" type="U32" min="1" max="4000000000" coef="1" unit="" def="1"/>
   <PARAM id="P0.06" name="plain" addr="2016H" type="U16" min="" max="" coef="1" unit="" def="0"/>
   <PARAM id="P0.07" name="none" addr="2017H" type="U16" min="0" max="9" coef="1" unit="" def="0"><!-- x --></PARAM>
  </PARAMGROUP>
 </PARAMS>
 <ADJUST>
  <PARAMGROUP name="D">
   <PARAM name="恢复出厂参数" addr="5024H" pas="true"><BUTTON name="初始化" val="1"/></PARAM>
   <PARAM name="guarded" addr="2019H" pas="TRUE"><BUTTON name="x" val="1"/></PARAM>
   <PARAM name="open" addr="5003H"><BUTTON name="y" val="1"/></PARAM>
  </PARAMGROUP>
 </ADJUST>
</SERV>)"));
        const QDomElement root = doc.documentElement();
        return BuildParamModel(ReadParamsSection(root.firstChildElement("PARAMS")),
            ReadProtectedRegisters(root.firstChildElement("ADJUST")));
    }

    // The limits in the line stay 0 and 100; the range rows show that checks use the model's
    // limits, not the line's.
    static QString ModelLine(const QString& strId, const QString& strAddr, const QString& strType,
        const QString& strCoef, const QString& strValue, const QString& strUnit = QString())
    {
        return QStringList { strId, "name", strAddr, strType, "0", "100", strCoef, strUnit,
            strValue, "0" }
            .join(',');
    }

private slots:
    // FormatParamLine replaces a comma inside a field with the full-width comma, so the line keeps
    // exactly nine separators and splits back into ten fields. The change is one way: the name
    // comes back with the full-width comma.
    void commaInFieldSurvivesRoundTrip()
    {
        const QStringList listFields { "P0.01", "增益,第一", "2001", "U16", "0", "100", "0.1", "Hz",
            "1.0", "10" };
        const QString strLine = FormatParamLine(listFields);
        QCOMPARE(strLine.count(','), 9);
        const QStringList listBack = SplitParamLine(strLine);
        QCOMPARE(listBack.size(), 10);
        QCOMPARE(listBack.at(1), QStringLiteral("增益，第一"));
        QCOMPARE(listBack.at(8), QStringLiteral("1.0"));
    }

    // The first line is a header and is dropped. CRLF and LF endings are both accepted, and empty
    // fields are kept.
    void readFileLines()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath("p.csv");
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QString("标签,x\r\nP1,说明,2001\r\nP2,,2002\n").toUtf8());
        file.close();
        QStringList listLines;
        QVERIFY(ReadParamFileLines(strPath, listLines));
        QCOMPARE(listLines, (QStringList { "P1,说明,2001", "P2,,2002" }));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.close();
        // An empty file still succeeds and replaces the previous contents of the output list; a
        // missing file returns false.
        listLines = QStringList { "stale" };
        QVERIFY(ReadParamFileLines(strPath, listLines));
        QVERIFY(listLines.isEmpty());
        QVERIFY(!ReadParamFileLines(dir.filePath("missing.csv"), listLines));
    }

    // The header names the ten columns in file order and ends with a bare LF.
    void headerLine()
    {
        QString strOut;
        QTextStream stream(&strOut);
        WriteParamFileHeader(stream);
        stream.flush();
        QCOMPARE(
            strOut, QStringLiteral("标签,说明,地址,类型,最小值,最大值,系数,单位,真实值,默认值\n"));
    }

    // Lines are written from the group's model: limits scaled like the table
    // shows them, the value as shown (choice text, hexadecimal text), the
    // default raw; a save of ticked rows writes the rows ticked in the model.
    void groupRowsFromModel()
    {
        // The expected lines below show the conversions: min 0 and max 1000 at coefficient 0.1
        // become 0.0 and 100.0. Row 0 is never given a raw value, and its value 0.5 equals the
        // default 5 × 0.1. I32 at 0.01 turns -1234 into -12.34. The default column stays raw, and
        // H16 limits stay as written.
        QDomDocument doc;
        doc.setContent(QStringLiteral(R"(<PARAMS><PARAMGROUP name="G">
   <PARAM id="P0.01" name="速度,增益" addr="2010" type="U16" min="0" max="1000" coef="0.1" unit="rpm" def="5"/>
   <PARAM id="P0.02" name="mode" addr="2001" type="U16" min="0" max="5" coef="1" unit="" def="0">
    <OPTION name="位置模式" val="0"/><OPTION name="速度模式" val="1"/>
   </PARAM>
   <PARAM id="P0.03" name="mask" addr="2011" type="H16" min="0x0000" max="0x00FF" coef="1" unit="" def="0x0000"/>
   <PARAM id="P0.04" name="pos" addr="2012" type="I32" min="-100000" max="100000" coef="0.01" unit="mm" def="0"/>
  </PARAMGROUP></PARAMS>)"));
        const STU_PARAM_GROUP stuGroup = ReadParamsSection(doc.documentElement()).first();
        ParamsGroupModel model;
        // Choices are set row by row before the parameters are appended.
        for (int nRow = 0; nRow < stuGroup.listParams.size(); ++nRow)
            model.SetOptions(nRow, stuGroup.listOptions.at(nRow));
        model.AppendParams(stuGroup.listParams);
        model.SetRawValue(1, "1");
        model.SetRawValue(2, "0x00a5");
        model.SetRawValue(3, "-1234");

        const auto write = [&model](bool bTickedOnly) {
            QString strOut;
            QTextStream stream(&strOut);
            WriteGroupRows(stream, model, bTickedOnly);
            stream.flush();
            return strOut.split('\n', Qt::SkipEmptyParts);
        };
        const QStringList listAll { "P0.01,速度，增益,2010,U16,0.0,100.0,0.1,rpm,0.5,5",
            "P0.02,mode,2001,U16,0,5,1,,速度模式,0",
            "P0.03,mask,2011,H16,0x0000,0x00FF,1,,0x00a5,0x0000",
            "P0.04,pos,2012,I32,-1000.00,1000.00,0.01,mm,-12.34,0" };
        QCOMPARE(write(false), listAll);
        // A new model has no rows ticked, so a save of ticked rows writes nothing.
        QVERIFY(write(true).isEmpty());
        model.SetTicked(1, true);
        model.SetTicked(3, true);
        model.SetTicked(9, true); // no such row
        QCOMPARE(write(true), QStringList({ listAll.at(1), listAll.at(3) }));
        model.SetTicked(1, false);
        QCOMPARE(write(true), QStringList { listAll.at(3) });

        // The download check counts the rows that read back as a line writes them.
        const QList<QStringList> listSplit { SplitParamLine(listAll.at(1)),
            SplitParamLine(listAll.at(2)),
            SplitParamLine("P0.04,pos,2012,I32,,,0.01,mm,-12.35,0") };
        // The third line's value, -12.35, differs from the model's -12.34, so only two of the
        // three lines are counted.
        QCOMPARE(CountReadBack(model, listSplit), 2);
    }

    // The fault column holds DownloadFault as an int. why is a substring the reason must contain,
    // and an empty why matches any reason. For example, 100.0rpm / 0.1 gives 1000, exactly the
    // model maximum of 100.0. 2010h matches the model's 2010, and the choice text A，B matches the
    // model's choice A,B. A number such as 2 is accepted when it is a choice value. P0.06 has no
    // limits, so the whole U16 range is allowed.
    void checkLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("why"); // part of the reason the user reads
        const int nOk = int(DownloadFault::None);
        QTest::newRow("scaled with unit")
            << ModelLine("P0.01", "2010", "U16", "0.1", "100.0rpm", "rpm") << nOk << 1000 << "";
        // The unit is the line's own text, taken off its value (the read-back
        // check reads the line the same way).
        QTest::newRow("the line's own unit")
            << ModelLine("P0.01", "2010", "U16", "0.1", "10.0Hz", "Hz") << nOk << 100 << "";
        QTest::newRow("address with mark")
            << ModelLine("P0.01", "2010h", "U16", "0.1", "1.5") << nOk << 15 << "";
        QTest::newRow("H16") << ModelLine("P0.03", "2011", "H16", "1", "0x00f4") << nOk << 0xf4
                             << "";
        QTest::newRow("I32") << ModelLine("P0.04", "2012", "I32", "1", "-70000") << nOk << -70000
                             << "";
        QTest::newRow("U32 above 2^31") << ModelLine("P0.05", "2014", "U32", "1", "3000000000")
                                        << nOk << int(3000000000u) << "";
        QTest::newRow("choice text")
            << ModelLine("P0.02", "2001", "U16", "1", "速度模式") << nOk << 1 << "";
        QTest::newRow("choice text with comma")
            << ModelLine("P0.02", "2001", "U16", "1", "A，B") << nOk << 2 << "";
        QTest::newRow("choice as number")
            << ModelLine("P0.02", "2001", "U16", "1", "2") << nOk << 2 << "";
        QTest::newRow("no limits in the model")
            << ModelLine("P0.06", "2016", "U16", "1", "65535") << nOk << 65535 << "";
        QTest::newRow("option without choices: the limits")
            << ModelLine("P0.07", "2017", "U16", "1", "9") << nOk << 9 << "";

        const int nColumns = int(DownloadFault::Columns);
        // An empty line splits into one field, which the reason reports.
        QTest::newRow("empty line") << "" << nColumns << 0 << "应有 10 列，实有 1 列";
        QTest::newRow("nine fields") << "P0.01,n,2010,U16,0,1,0.1,,5" << nColumns << 0 << "";
        // An unreplaced comma in the name gives eleven fields and shifts every later column.
        QTest::newRow("comma in name") << "P0.01,a,b,2010,U16,0,1,0.1,,5,0" << nColumns << 0 << "";
        const int nAddress = int(DownloadFault::Address);
        QTest::newRow("address not hex")
            << ModelLine("P0.01", "20G0", "U16", "0.1", "5") << nAddress << 0 << "地址“20G0”无效";
        // 12010 is valid hex, but it has five digits, so it is refused.
        QTest::newRow("address too long")
            << ModelLine("P0.01", "12010", "U16", "0.1", "5") << nAddress << 0 << "";
        // Found by fuzzing: read as 1 but written to register 0.
        QTest::newRow("address with 0x")
            << ModelLine("P0.01", "0x1", "U16", "0.1", "5") << nAddress << 0 << "";
        // The factory reset as a parameter line: refused whatever its id.
        QTest::newRow("factory reset line")
            << "X,恢复出厂参数,5024,U16,0,1,1,,1,0" << int(DownloadFault::Protected) << 0
            << "地址 5024 是受访问密码保护的寄存器";
        // A U32 at 2018 spans 2018 and 2019, and 2019 is guarded by pas="TRUE".
        QTest::newRow("32-bit line reaching a guarded register")
            << ModelLine("P0.01", "2018", "U32", "1", "1") << int(DownloadFault::Protected) << 0
            << "地址 2018";
        QTest::newRow("id not in the model")
            << ModelLine("P9.99", "2010", "U16", "0.1", "5") << int(DownloadFault::NotInModel) << 0
            << "参数“P9.99”不是当前型号的参数";
        QTest::newRow("other address")
            << ModelLine("P0.01", "2011", "U16", "0.1", "5") << int(DownloadFault::AddressDiffers)
            << 0 << "地址 2011 与当前型号的 2010 不符";
        // I32 on a U16 parameter would write two registers, the next one too.
        QTest::newRow("I32 on a U16 parameter")
            << ModelLine("P0.01", "2010", "I32", "0.1", "5") << int(DownloadFault::TypeDiffers) << 0
            << "类型“I32”与当前型号的 U16 不符";
        // Types are compared case-sensitively, so u16 does not match U16.
        QTest::newRow("type case") << ModelLine("P0.01", "2010", "u16", "0.1", "5")
                                   << int(DownloadFault::TypeDiffers) << 0 << "";
        // Coefficient 1 where the model has 0.1 would write ten times too little.
        QTest::newRow("coefficient 1 for 0.1")
            << ModelLine("P0.01", "2010", "U16", "1", "50") << int(DownloadFault::CoefDiffers) << 0
            << "系数“1”与当前型号的 0.1 不符";
        // Coefficients are compared as text: 0.10 is refused even though it equals 0.1 as a
        // number.
        QTest::newRow("coefficient spelt otherwise")
            << ModelLine("P0.01", "2010", "U16", "0.10", "5") << int(DownloadFault::CoefDiffers)
            << 0 << "";
        const int nValue = int(DownloadFault::Value);
        QTest::newRow("value not a number")
            << ModelLine("P0.01", "2010", "U16", "0.1", "x") << nValue << 0 << "值“x”无法换算";
        // 70000 does not fit U16 even though P0.06 has no limits.
        QTest::newRow("value beyond the type")
            << ModelLine("P0.06", "2016", "U16", "1", "70000") << nValue << 0 << "";
        QTest::newRow("unknown choice")
            << ModelLine("P0.02", "2001", "U16", "1", "转矩") << nValue << 0 << "";
        const int nRange = int(DownloadFault::Range);
        // 5000 into a parameter whose model maximum is 100.0 (raw 1000).
        QTest::newRow("above the maximum") << ModelLine("P0.01", "2010", "U16", "0.1", "500.0")
                                           << nRange << 0 << "值“500.0”超出范围 0.0～100.0";
        // The I32 minimum is -100000, so -100001 is refused. For U32, 0 is below the model minimum
        // of 1. For H16, 0x0100 is above 0x00FF.
        QTest::newRow("below the minimum")
            << ModelLine("P0.04", "2012", "I32", "1", "-100001") << nRange << 0 << "";
        QTest::newRow("U32 below the minimum")
            << ModelLine("P0.05", "2014", "U32", "1", "0") << nRange << 0 << "";
        QTest::newRow("H16 above the maximum")
            << ModelLine("P0.03", "2011", "H16", "1", "0x0100") << nRange << 0 << "";
        // 3 lies inside the limits 0..5, but it is not one of the choice values 0, 1 or 2.
        QTest::newRow("number that is no choice")
            << ModelLine("P0.02", "2001", "U16", "1", "3") << int(DownloadFault::Choice) << 0
            << "值“3”不是可选的取值";
        // An id of 200 characters is quoted as its first 24 characters plus an ellipsis, which
        // keeps the reason under the 80-character limit checked below.
        QTest::newRow("long junk is quoted short")
            << ModelLine(QString(200, 'x'), "2010", "U16", "0.1", "5")
            << int(DownloadFault::NotInModel) << 0 << "“xxxxxxxxxxxxxxxxxxxxxxxx…”";
    }
    void checkLines()
    {
        QFETCH(QString, line);
        QFETCH(int, fault);
        QFETCH(int, raw);
        QFETCH(QString, why);
        const STU_PARAM_MODEL stuModel = Model();
        STU_DOWNLOAD_LINE stuLine;
        QString strWhy;
        // The reason is requested through the optional pointer.
        QCOMPARE(int(CheckDownloadLine(SplitParamLine(line), stuModel, stuLine, &strWhy)), fault);
        if (fault == int(DownloadFault::None)) {
            QCOMPARE(stuLine.nRaw, raw);
            // What goes out is the model's address and type.
            const int nParam = stuModel.mapById.value(SplitParamLine(line).at(PFILE_ID));
            // An accepted line is sent with the model's address and type text, so 2010h becomes
            // 2010.
            QCOMPARE(stuLine.strAddr, stuModel.listParams.at(nParam).strAddr);
            QCOMPARE(stuLine.strType, stuModel.listParams.at(nParam).strType);
        } else {
            QVERIFY2(strWhy.contains(why), qPrintable(strWhy));
            QVERIFY(strWhy.size() < 80);
        }
    }

    // pas is read case-insensitively, since true and TRUE both count. 5003 has no pas attribute
    // and is left out.
    void protectedRegisters()
    {
        const STU_PARAM_MODEL stuModel = Model();
        QCOMPARE(stuModel.setProtected, (QSet<quint32> { 0x5024, 0x2019 }));
    }

    // One bad line refuses all; the message lists at most 20 lines, then the count.
    void refusalMessage_data()
    {
        QTest::addColumn<int>("bad");
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("more");
        QTest::newRow("one") << 1 << 1 << false;
        QTest::newRow("twenty") << 20 << 20 << false;
        QTest::newRow("twenty-one") << 21 << 20 << true;
        QTest::newRow("fifty thousand") << 50000 << 20 << true;
    }
    void refusalMessage()
    {
        QFETCH(int, bad);
        QFETCH(int, listed);
        QFETCH(bool, more);
        QStringList listLines { ModelLine("P0.01", "2010", "U16", "0.1", "5") };
        for (int i = 0; i < bad; ++i)
            listLines.append(QStringLiteral("junk %1").arg(i));
        listLines.append(ModelLine("P0.02", "2001", "U16", "1", "1"));
        STU_DOWNLOAD_CHECK stuCheck;
        // Progress starts at -1, so a non-negative value afterwards shows the check reported
        // progress.
        std::atomic<int> nProgress { -1 };
        CheckDownloadLines(listLines, Model(), stuCheck, &nProgress);
        QCOMPARE(stuCheck.nFaults, bad);
        // One bad line leaves no line ready, so nothing is written.
        QVERIFY(stuCheck.listLines.isEmpty());
        QVERIFY(nProgress.load() >= 0);
        const QStringList listText = DownloadRefusalText(stuCheck).split('\n');
        QCOMPARE(
            listText.first(), QStringLiteral("参数文件有 %1 行有误，未下载任何参数!").arg(bad));
        QCOMPARE(listText.size(), 1 + listed + (more ? 1 : 0));
        QCOMPARE(listText.at(1), QStringLiteral("第 3 行：应有 10 列，实有 1 列"));
        if (more)
            QCOMPARE(listText.last(), QStringLiteral("等 %1 行").arg(bad));

        // Without the bad lines every line is ready, in file order.
        listLines = QStringList { listLines.first(), listLines.last() };
        // stuCheck is reused from the run above, so this call must reset the count and the ready
        // lines; the progress pointer may be omitted.
        CheckDownloadLines(listLines, Model(), stuCheck);
        QCOMPARE(stuCheck.nFaults, 0);
        QCOMPARE(stuCheck.listLines.size(), 2);
        QCOMPARE(stuCheck.listLines.at(1).strAddr, QStringLiteral("2001"));
    }

    // ReadBackMatches converts the line's value with the parameter's type and coefficient and
    // compares it with the raw text read. 150.06 / 0.1 = 1500.6 rounds to 1501, which matches. H16
    // compares 0x01f4 with 0x01F4 case-insensitively. Choice text b maps to 1 through the options.
    // An empty read never matches, even against 0.0, and a different address never matches.
    void readBack_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("coef");
        QTest::addColumn<bool>("option");
        QTest::addColumn<QString>("rawRead");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("match");
        QTest::newRow("scaled equal")
            << "U16"
            << "0.1" << false << "1500" << Line("2010", "U16", "0.1", "", "150.0") << true;
        QTest::newRow("rounded value")
            << "U16"
            << "0.1" << false << "1501" << Line("2010", "U16", "0.1", "", "150.06") << true;
        QTest::newRow("different")
            << "U16"
            << "0.1" << false << "1499" << Line("2010", "U16", "0.1", "", "150.0") << false;
        QTest::newRow("other address")
            << "U16"
            << "0.1" << false << "1500" << Line("2011", "U16", "0.1", "", "150.0") << false;
        QTest::newRow("not read") << "U16"
                                  << "0.1" << false << "" << Line("2010", "U16", "0.1", "", "0.0")
                                  << false;
        QTest::newRow("H16 equal")
            << "H16"
            << "1" << false << "0x01f4" << Line("2010", "H16", "1", "", "0x01F4") << true;
        QTest::newRow("H16 different")
            << "H16"
            << "1" << false << "0x01f5" << Line("2010", "H16", "1", "", "0x01f4") << false;
        QTest::newRow("U32 wraps")
            << "U32"
            << "1" << false << "4294967294" << Line("2010", "U32", "1", "", "4294967294") << true;
        QTest::newRow("I16 negative")
            << "I16"
            << "0.01" << false << "-200" << Line("2010", "I16", "0.01", "", "-2.00") << true;
        QTest::newRow("choice text")
            << "U16"
            << "1" << true << "1" << Line("2010", "U16", "1", "", "b") << true;
        QTest::newRow("choice differs")
            << "U16"
            << "1" << true << "0" << Line("2010", "U16", "1", "", "b") << false;
    }
    void readBack()
    {
        QFETCH(QString, type);
        QFETCH(QString, coef);
        QFETCH(bool, option);
        QFETCH(QString, rawRead);
        QFETCH(QString, line);
        QFETCH(bool, match);
        STU_SERVO_PARAMS stuParam;
        stuParam.strAddr = "2010";
        stuParam.strType = type;
        stuParam.strCoef = coef;
        stuParam.bOption = option;
        // The options give choice a the value 0 and choice b the value 1; only rows with option
        // set use them.
        const QList<STU_PARAM_OPTION> listOptions { { "a", 0 }, { "b", 1 } };
        QCOMPARE(ReadBackMatches(stuParam, listOptions, rawRead, SplitParamLine(line)), match);
    }
};

// The macro runs every private slot under a QCoreApplication with no GUI. The .moc include is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstParamsFile)
#include "tst_paramsfile.moc"
