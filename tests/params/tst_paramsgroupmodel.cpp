#include "paramsgroupmodel.h"
#include "servorecords.h"

#include <QtTest>

// The state of a parameter group without its table: values read in a pass,
// the pass's counts and state, and the texts the rows show.
class TstParamsGroupModel : public QObject
{
    Q_OBJECT
private:
    // Four rows: an option, a hexadecimal one, a scaled signed one and a
    // scaled 32-bit one.
    static ParamsGroupModel Fixture()
    {
        const auto param = [](const QString& strId, const QString& strType, const QString& strCoef,
                               const QString& strDef, bool bOption) {
            STU_SERVO_PARAMS stuParam;
            stuParam.strId = strId;
            stuParam.strName = strId;
            stuParam.strAddr = QStringLiteral("0x2000");
            stuParam.strType = RegTypeText(strType);
            stuParam.strCoef = strCoef;
            stuParam.strDef = strDef;
            stuParam.bOption = bOption;
            return stuParam;
        };
        ParamsGroupModel model;
        model.SetGroup(3);
        model.SetOptions(0, { { QStringLiteral("关闭"), 0 }, { QStringLiteral("开启"), 1 } });
        model.AppendParams(
            { param("P0", "U16", "1", "0", true), param("P1", "H16", "1", "0", false),
                param("P2", "I16", "0.1", "100", false), param("P3", "U32", "0.01", "0", false) });
        return model;
    }

    // "" no answer, "!" a refusal, otherwise the register bytes in hexadecimal
    // (a 32-bit value low word first).
    static ServoReply Reply(const QString& strReply)
    {
        ServoReply stuReply;
        if (strReply == QLatin1String("!")) {
            stuReply.eKind = ServoReply::Exception;
            stuReply.nFunc = FUNC_READ;
            stuReply.nExceptionCode = 2;
        } else if (!strReply.isEmpty()) {
            stuReply.eKind = ServoReply::Answer;
            stuReply.nFunc = FUNC_READ;
            stuReply.baData = QByteArray::fromHex(strReply.toLatin1());
        }
        return stuReply;
    }

private slots:
    void defaultsShown()
    {
        const ParamsGroupModel model = Fixture();
        QCOMPARE(model.Count(), 4);
        QCOMPARE(model.Group(), 3);
        // An option row opens on its first choice, the others on their scaled default.
        QCOMPARE(model.Shown(0), QStringLiteral("关闭"));
        QCOMPARE(model.Shown(2), QStringLiteral("10.0"));
        QCOMPARE(model.Param(2).strValue, QStringLiteral("10.0"));
        QCOMPARE(model.Shown(3), QStringLiteral("0.00"));
        QCOMPARE(model.State(), ParamsGroupModel::PASS_IDLE);
        for (int nRow = 0; nRow < model.Count(); ++nRow)
            QVERIFY(!model.IsRowRead(nRow));
    }

    void pass_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("success");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("stateAfterFirst");

        QTest::newRow("all good") << QStringList { "0001", "01F4", "FF9C", "86A00001" }
                                  << QStringList { "开启", "0x01f4", "-10.0", "1000.00" } << "1111"
                                  << 4 << 0 << int(ParamsGroupModel::PASS_PROGRESS);
        // Failed rows keep what they showed and count as unread.
        QTest::newRow("refused and unanswered")
            << QStringList { "!", "", "0000", "00050000" }
            << QStringList { "关闭", "0", "0.0", "0.05" } << "0011" << 2 << 2
            << int(ParamsGroupModel::PASS_STARTED);
        QTest::newRow("last row refused")
            << QStringList { "0000", "ABCD", "0064", "!" }
            << QStringList { "关闭", "0xabcd", "10.0", "0.00" } << "1110" << 3 << 1
            << int(ParamsGroupModel::PASS_PROGRESS);
        // A value among none of the choices shows nothing rather than a wrong choice.
        QTest::newRow("option out of choices")
            << QStringList { "0007", "", "", "" } << QStringList { "", "0", "10.0", "0.00" }
            << "1000" << 1 << 3 << int(ParamsGroupModel::PASS_PROGRESS);
    }

    void pass()
    {
        QFETCH(QStringList, replies);
        QFETCH(QStringList, shown);
        QFETCH(QString, read);
        QFETCH(int, success);
        QFETCH(int, failure);
        QFETCH(int, stateAfterFirst);

        ParamsGroupModel model = Fixture();
        model.BeginPass();
        QCOMPARE(model.State(), ParamsGroupModel::PASS_STARTED);
        QVERIFY(model.IsUpdating());
        for (int nRow = 0; nRow < replies.size(); ++nRow) {
            const bool bGood = model.TakeReadReply(nRow, Reply(replies.at(nRow)));
            QCOMPARE(bGood, read.at(nRow) == QLatin1Char('1'));
            if (nRow == 0)
                QCOMPARE(int(model.State()), stateAfterFirst);
        }
        QCOMPARE(model.State(), ParamsGroupModel::PASS_FINISHED);
        QVERIFY(!model.IsUpdating());
        QCOMPARE(model.SuccessCount(), success);
        QCOMPARE(model.FailureCount(), failure);
        for (int nRow = 0; nRow < replies.size(); ++nRow) {
            QCOMPARE(model.IsRowRead(nRow), read.at(nRow) == QLatin1Char('1'));
            QCOMPARE(model.Shown(nRow), shown.at(nRow));
        }

        // A new pass forgets what the last one read but keeps what the rows show.
        model.BeginPass();
        QCOMPARE(model.State(), ParamsGroupModel::PASS_STARTED);
        QCOMPARE(model.SuccessCount(), 0);
        QCOMPARE(model.FailureCount(), 0);
        for (int nRow = 0; nRow < replies.size(); ++nRow) {
            QVERIFY(!model.IsRowRead(nRow));
            QVERIFY(model.RawValue(nRow).isEmpty());
            QCOMPARE(model.Shown(nRow), shown.at(nRow));
        }
    }

    void emptyGroupFinishesAtOnce()
    {
        ParamsGroupModel model;
        model.BeginPass();
        QCOMPARE(model.State(), ParamsGroupModel::PASS_FINISHED);
        QCOMPARE(model.SuccessCount(), 0);
    }

    void atDefaultComparesRawValues()
    {
        ParamsGroupModel model = Fixture();
        model.SetRawValue(2, QStringLiteral("100"));
        QVERIFY(model.IsAtDefault(2));
        model.SetRawValue(2, QStringLiteral("101"));
        QVERIFY(!model.IsAtDefault(2));
        // A hexadecimal row compares as a number, with or without "0x".
        model.SetRawValue(1, QStringLiteral("0x0000"));
        QVERIFY(model.IsAtDefault(1));
        QVERIFY(model.IsRowRead(1));
        model.ClearRawValue(1);
        QVERIFY(!model.IsRowRead(1));
    }
};

QTEST_GUILESS_MAIN(TstParamsGroupModel)
#include "tst_paramsgroupmodel.moc"
