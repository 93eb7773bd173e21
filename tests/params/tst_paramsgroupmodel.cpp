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

        QTest::newRow("all good") << QStringList { "0001", "01F4", "FF9C", "86A00001" }
                                  << QStringList { "开启", "0x01f4", "-10.0", "1000.00" } << "1111"
                                  << 4 << 0;
        // Failed rows keep what they showed and count as unread; an unanswered
        // row is asked once more at the end, a refused one is not.
        QTest::newRow("refused and unanswered twice")
            << QStringList { "!", "", "0000", "00050000", "" }
            << QStringList { "关闭", "0", "0.0", "0.05" } << "0011" << 2 << 2;
        QTest::newRow("unanswered, then answered")
            << QStringList { "0000", "", "0064", "!", "ABCD" }
            << QStringList { "关闭", "0xabcd", "10.0", "0.00" } << "1110" << 3 << 1;
        // A value among none of the choices shows nothing rather than a wrong choice.
        QTest::newRow("option out of choices")
            << QStringList { "0007", "!", "!", "!" } << QStringList { "", "0", "10.0", "0.00" }
            << "1000" << 1 << 3;
        // A drive that answers nothing in the pass is not asked again.
        QTest::newRow("no answer at all")
            << QStringList { "", "", "", "" } << QStringList { "关闭", "0", "10.0", "0.00" }
            << "0000" << 0 << 4;
    }

    // Rows read one at a time (every fixture row has the same address): the
    // replies in the order the requests go out, retries included.
    void pass()
    {
        QFETCH(QStringList, replies);
        QFETCH(QStringList, shown);
        QFETCH(QString, read);
        QFETCH(int, success);
        QFETCH(int, failure);

        ParamsGroupModel model = Fixture();
        QList<ReadBlock> listQueue = model.BeginPass(kMaxReadRegisters);
        QCOMPARE(listQueue.size(), 4);
        QCOMPARE(model.State(), ParamsGroupModel::PASS_STARTED);
        QVERIFY(model.IsUpdating());
        int nReply = 0;
        while (!listQueue.isEmpty()) {
            QVERIFY(nReply < replies.size());
            const ParamsPassStep stuStep
                = model.TakeReply(listQueue.takeFirst(), Reply(replies.at(nReply++)));
            listQueue += stuStep.listNext;
            QCOMPARE(stuStep.bFinished, listQueue.isEmpty());
        }
        QCOMPARE(nReply, replies.size());
        QCOMPARE(model.State(), ParamsGroupModel::PASS_FINISHED);
        QVERIFY(!model.IsUpdating());
        QCOMPARE(model.SuccessCount(), success);
        QCOMPARE(model.FailureCount(), failure);
        for (int nRow = 0; nRow < shown.size(); ++nRow) {
            QCOMPARE(model.IsRowRead(nRow), read.at(nRow) == QLatin1Char('1'));
            QCOMPARE(model.Shown(nRow), shown.at(nRow));
            if (!model.IsRowRead(nRow))
                QVERIFY(!model.FailureReply(nRow).FailureText().isEmpty());
        }

        // A new pass forgets what the last one read but keeps what the rows show.
        model.BeginPass();
        QCOMPARE(model.State(), ParamsGroupModel::PASS_STARTED);
        QCOMPARE(model.SuccessCount(), 0);
        QCOMPARE(model.FailureCount(), 0);
        for (int nRow = 0; nRow < shown.size(); ++nRow) {
            QVERIFY(!model.IsRowRead(nRow));
            QVERIFY(model.RawValue(nRow).isEmpty());
            QCOMPARE(model.Shown(nRow), shown.at(nRow));
        }
    }

    void blockPass_data()
    {
        QTest::addColumn<int>("maxBlock");
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QStringList>("requests");

        QTest::newRow("blocks") << 125 << "" << QStringList { "2001x5", "2010x3" };
        QTest::newRow("smaller blocks") << 4 << "" << QStringList { "2001x3", "2004x2", "2010x3" };
        QTest::newRow("single reads")
            << 1 << ""
            << QStringList { "2001x1", "2002x1", "2003x1", "2004x2", "2010x2", "2012x1" };
        // A block refused (or left unanswered) is read again row by row.
        QTest::newRow("block refused")
            << 125 << "refuse 2010" << QStringList { "2001x5", "2010x3", "2010x2", "2012x1" };
        QTest::newRow("block reply dropped")
            << 125 << "drop 1"
            << QStringList { "2001x5", "2010x3", "2001x1", "2002x1", "2003x1", "2004x2" };
        // A row whose single read got no answer is tried once more at the end.
        QTest::newRow("single reply dropped")
            << 1 << "drop 4"
            << QStringList { "2001x1", "2002x1", "2003x1", "2004x2", "2010x2", "2012x1", "2004x2" };
    }

    // Rows whose registers follow each other are read as blocks, and every row
    // shows what a read of it alone gives, whatever the drive does to the blocks.
    void blockPass()
    {
        QFETCH(int, maxBlock);
        QFETCH(QString, drive);
        QFETCH(QStringList, requests);

        const auto param
            = [](const QString& strAddr, const QString& strType, const QString& strCoef) {
                  STU_SERVO_PARAMS stuParam;
                  stuParam.strId = strAddr;
                  stuParam.strAddr = strAddr;
                  stuParam.strType = RegTypeText(strType);
                  stuParam.strCoef = strCoef;
                  stuParam.strDef = QStringLiteral("0");
                  return stuParam;
              };
        ParamsGroupModel model;
        model.SetOptions(0, { { QStringLiteral("关闭"), 0 }, { QStringLiteral("开启"), 1 } });
        QList<STU_SERVO_PARAMS> listParams { param("2001", "U16", "1"), param("2002", "H16", "1"),
            param("2003", "I16", "0.1"), param("2004", "U32", "0.01"), param("2010", "I32", "1"),
            param("2012", "U16", "1") };
        listParams[0].bOption = true;
        model.AppendParams(listParams);
        // The drive's registers; a 32-bit value low word first.
        const QHash<int, quint16> hashRegs { { 0x2001, 1 }, { 0x2002, 0x01F4 }, { 0x2003, 0xFF9C },
            { 0x2004, 0x86A0 }, { 0x2005, 0x0001 }, { 0x2010, 0xFFFE }, { 0x2011, 0xFFFF },
            { 0x2012, 7 } };
        const QStringList listShown { "开启", "0x01f4", "-10.0", "1000.00", "-2", "7" };

        const QStringList listDrive = drive.split(' ', Qt::SkipEmptyParts);
        QStringList listAsked;
        QList<ReadBlock> listQueue = model.BeginPass(maxBlock);
        while (!listQueue.isEmpty()) {
            const ReadBlock stuRead = listQueue.takeFirst();
            const quint16 nAddr = quint16(stuRead.strAddr.toUInt(nullptr, 16));
            listAsked << QStringLiteral("%1x%2").arg(stuRead.strAddr).arg(stuRead.nRegisters);
            ServoReply stuReply;
            if (listDrive.value(0) == "refuse" && stuRead.IsBlock()
                && stuRead.strAddr == listDrive.value(1)) {
                stuReply.eKind = ServoReply::Exception;
                stuReply.nFunc = FUNC_READ;
                stuReply.nExceptionCode = 2;
            } else if (!(listDrive.value(0) == "drop"
                           && listAsked.size() == listDrive.value(1).toInt())) {
                stuReply.eKind = ServoReply::Answer;
                stuReply.nFunc = FUNC_READ;
                for (int i = 0; i < stuRead.nRegisters; ++i) {
                    const quint16 nWord = hashRegs.value(nAddr + i);
                    stuReply.baData.append(char(nWord >> 8)).append(char(nWord & 0xFF));
                }
            }
            const ParamsPassStep stuStep = model.TakeReply(stuRead, stuReply);
            QCOMPARE(stuStep.bBlockRefused, stuRead.IsBlock() && !stuReply.IsAnswer());
            listQueue += stuStep.listNext;
        }
        QCOMPARE(listAsked, requests);
        QCOMPARE(model.State(), ParamsGroupModel::PASS_FINISHED);
        QCOMPARE(model.SuccessCount(), listShown.size());
        QCOMPARE(model.FailureCount(), 0);
        for (int nRow = 0; nRow < listShown.size(); ++nRow)
            QCOMPARE(model.Shown(nRow), listShown.at(nRow));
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
