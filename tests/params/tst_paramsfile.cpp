#include "paramsfile.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

// Parameter file lines: writing, reading back, the checks a download makes
// before it writes anything, and the read-back comparison.
class TstParamsFile : public QObject
{
    Q_OBJECT
private:
    static QString Line(const QString& strAddr, const QString& strType, const QString& strCoef,
        const QString& strUnit, const QString& strValue)
    {
        return QStringList { "P0.01", "name", strAddr, strType, "0", "100", strCoef, strUnit,
            strValue, "0" }
            .join(',');
    }

    static ParamOptionMap Options()
    {
        ParamOptionMap map;
        map.insert(0x2001, { { "位置模式", 0 }, { "速度模式", 1 }, { "A,B", 2 } });
        map.insert(0x2002, {}); // option parameter without choices
        return map;
    }

private slots:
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
        listLines = QStringList { "stale" };
        QVERIFY(ReadParamFileLines(strPath, listLines));
        QVERIFY(listLines.isEmpty());
        QVERIFY(!ReadParamFileLines(dir.filePath("missing.csv"), listLines));
    }

    void headerLine()
    {
        QString strOut;
        QTextStream stream(&strOut);
        WriteParamFileHeader(stream);
        stream.flush();
        QCOMPARE(
            strOut, QStringLiteral("标签,说明,地址,类型,最小值,最大值,系数,单位,真实值,默认值\n"));
    }

    void checkLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<int>("raw");
        QTest::newRow("scaled with unit")
            << Line("2010", "U16", "0.1", "rpm", "150.0rpm") << true << "2010" << 1500;
        QTest::newRow("H16") << Line("2011", "H16", "1", "", "0x01f4") << true << "2011" << 500;
        QTest::newRow("32-bit") << Line("2012", "I32", "1", "", "-70000") << true << "2012"
                                << -70000;
        QTest::newRow("address with mark")
            << Line("2013h", "U16", "1", "", "5") << true << "2013" << 5;
        QTest::newRow("choice text")
            << Line("2001", "U16", "1", "", "速度模式") << true << "2001" << 1;
        QTest::newRow("choice text with comma")
            << Line("2001", "U16", "1", "", "A，B") << true << "2001" << 2;
        QTest::newRow("choice as number")
            << Line("2001", "U16", "1", "", "5") << true << "2001" << 5;
        QTest::newRow("no choices, number")
            << Line("2002", "U16", "1", "", "7") << true << "2002" << 7;
        QTest::newRow("unknown choice") << Line("2001", "U16", "1", "", "转矩") << false << "" << 0;
        QTest::newRow("no choices, text") << Line("2002", "U16", "1", "", "on") << false << "" << 0;
        QTest::newRow("empty line") << "" << false << "" << 0;
        QTest::newRow("nine fields") << "P,n,2010,U16,0,1,1,,5" << false << "" << 0;
        QTest::newRow("comma in name") << "P,a,b,2010,U16,0,1,1,,5,0" << false << "" << 0;
        QTest::newRow("address not hex") << Line("20G0", "U16", "1", "", "5") << false << "" << 0;
        QTest::newRow("address too long") << Line("12010", "U16", "1", "", "5") << false << "" << 0;
        QTest::newRow("empty address") << Line("", "U16", "1", "", "5") << false << "" << 0;
        // Found by fuzzing: read as 1 but written to register 0.
        QTest::newRow("address with 0x") << Line("0x1", "U16", "1", "", "5") << false << "" << 0;
        QTest::newRow("signed address") << Line("-1", "U16", "1", "", "5") << false << "" << 0;
        QTest::newRow("unknown type") << Line("2010", "u16", "1", "", "5") << false << "" << 0;
        QTest::newRow("value not a number")
            << Line("2010", "U16", "1", "", "x") << false << "" << 0;
        QTest::newRow("zero coefficient") << Line("2010", "U16", "0", "", "5") << false << "" << 0;
        QTest::newRow("empty coefficient") << Line("2010", "U16", "", "", "5") << false << "" << 0;
        QTest::newRow("out of range") << Line("2010", "U16", "1", "", "70000") << false << "" << 0;
    }
    void checkLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QFETCH(QString, addr);
        QFETCH(int, raw);
        QList<STU_DOWNLOAD_LINE> listOut;
        const QList<int> listBad = CheckDownloadLines({ line }, Options(), listOut);
        QCOMPARE(listBad.isEmpty(), ok);
        if (ok) {
            QCOMPARE(listOut.size(), 1);
            QCOMPARE(listOut.at(0).strAddr, addr);
            QCOMPARE(listOut.at(0).nRaw, raw);
        } else {
            QCOMPARE(listBad, QList<int> { 2 });
            QVERIFY(listOut.isEmpty());
        }
    }

    void oneBadLineRejectsAll()
    {
        const QStringList listLines { Line("2010", "U16", "1", "", "5"), "",
            Line("2011", "U16", "1", "", "6"), Line("2012", "X", "1", "", "6") };
        QList<STU_DOWNLOAD_LINE> listOut;
        QCOMPARE(CheckDownloadLines(listLines, Options(), listOut), (QList<int> { 3, 5 }));
        QVERIFY(listOut.isEmpty());
    }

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
        const QList<STU_PARAM_OPTION> listOptions { { "a", 0 }, { "b", 1 } };
        QCOMPARE(ReadBackMatches(stuParam, listOptions, rawRead, SplitParamLine(line)), match);
    }
};

QTEST_GUILESS_MAIN(TstParamsFile)
#include "tst_paramsfile.moc"
