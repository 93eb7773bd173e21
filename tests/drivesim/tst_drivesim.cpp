#include "scopestream.h"
#include "servoconv.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "simprocess.h"
#include "simregisters.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// The tool's manager against the real simulated drive over its pseudo-terminal.
namespace {

struct Param
{
    QString strAddr;
    QString strType;
    qint64 nDef = 0;
};

// First parameter of the bundled model matching the predicate, read straight from the XML.
template <typename Pred> Param FindParam(Pred pred)
{
    QFile file(SimProcess::BundledModel());
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return {};
    const QDomNodeList list = doc.elementsByTagName(QStringLiteral("PARAM"));
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement el = list.at(i).toElement();
        if (el.parentNode().parentNode().toElement().tagName() != QLatin1String("PARAMS"))
            continue;
        Param p;
        p.strAddr = StripHexMark(el.attribute(QStringLiteral("addr")));
        p.strType = el.attribute(QStringLiteral("type"));
        p.nDef = el.attribute(QStringLiteral("def")).toLongLong();
        if (pred(p))
            return p;
    }
    return {};
}

// Collects what the manager routes to parameter requesters and its link reports.
class Collector : public QObject
{
public:
    QList<QByteArray> listReplies;
    QList<bool> listReports;
    explicit Collector(ServoManageCtl* pManager)
    {
        connect(pManager, &ServoManageCtl::sigSendParamsWin, this,
            [this](void* pWidget, STU_PARAM_CTL&, QByteArray& baData) {
                if (pWidget == this)
                    listReplies.append(baData);
            });
        connect(pManager, &ServoManageCtl::sigSendServoErr, this,
            [this](bool b) { listReports.append(b); });
    }
    STU_SERVO_CMD Cmd()
    {
        STU_SERVO_CMD cmd;
        cmd.nWinType = WIN_PARAMS;
        cmd.pWidget = this;
        return cmd;
    }
};

QByteArray ReadData(const QByteArray& baReply)
{
    if (baReply.size() < 5 || quint8(baReply.at(1)) != 3 || !CheckCrc16(baReply))
        return {};
    return baReply.mid(3, quint8(baReply.at(2)));
}

int SimCounter(const QString& strOutput, const QString& strName)
{
    const QRegularExpression re(QStringLiteral("(\\d+) ") + strName);
    const QRegularExpressionMatch m = re.match(strOutput);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TstDriveSim : public QObject
{
    Q_OBJECT
    ServoManageCtl* m_pManager = nullptr;

    bool Connect(SimProcess& sim, const QStringList& listArgs)
    {
        if (!sim.Start(listArgs)) {
            qWarning() << sim.Error();
            return false;
        }
        m_pManager->SetCommMode(QStringLiteral("MODBUS"));
        return m_pManager->OpenServo(sim.PortPath(), 115200, 0);
    }
    void Disconnect()
    {
        m_pManager->CloseServo();
        QTest::qWait(50);
    }

private slots:
    void initTestCase() { m_pManager = ServoManageCtl::GetInstance(); }

    void readsDefaultsAndWritesReadBack()
    {
        const Param p16 = FindParam([](const Param& p) {
            return (p.strType == QLatin1String("U16") || p.strType == QLatin1String("I16"))
                && p.nDef != 0;
        });
        const Param p32 = FindParam(
            [](const Param& p) { return p.strType.contains(QLatin1String("32")) && p.nDef != 0; });
        QVERIFY(!p16.strAddr.isEmpty());
        QVERIFY(!p32.strAddr.isEmpty());

        SimProcess sim;
        QVERIFY(Connect(sim, {}));
        Collector col(m_pManager);
        m_pManager->AddServoCmd(col.Cmd(), p16.strAddr, 1, FUNC_READ);
        m_pManager->AddServoCmd(col.Cmd(), p32.strAddr, 2, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), 2, 3000);
        const QByteArray ba16 = ReadData(col.listReplies.at(0));
        QCOMPARE(ba16.size(), 2);
        const qint64 n16 = p16.strType == QLatin1String("I16")
            ? qint64(qint16((quint8(ba16.at(0)) << 8) | quint8(ba16.at(1))))
            : qint64((quint8(ba16.at(0)) << 8) | quint8(ba16.at(1)));
        QCOMPARE(n16, p16.nDef);
        const QByteArray ba32 = ReadData(col.listReplies.at(1));
        QCOMPARE(ba32.size(), 4);
        QCOMPARE(qint64(BytesToInt32(ba32)), p32.nDef);

        // Writes with functions 6 and 16 are read back.
        col.listReplies.clear();
        m_pManager->AddServoCmd(col.Cmd(), p16.strAddr, 123, FUNC_WRITE_ONE);
        m_pManager->AddServoCmd(col.Cmd(), p32.strAddr, -123456, FUNC_WRITE_TWO);
        m_pManager->AddServoCmd(col.Cmd(), p16.strAddr, 1, FUNC_READ);
        m_pManager->AddServoCmd(col.Cmd(), p32.strAddr, 2, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), 4, 3000);
        QCOMPARE(col.listReplies.at(0), BuildModbusFrame(6, p16.strAddr, 123)); // the echo
        QCOMPARE(ReadData(col.listReplies.at(2)), QByteArray::fromHex("007b"));
        QCOMPARE(BytesToInt32(ReadData(col.listReplies.at(3))), qint32(-123456));
        Disconnect();
    }

    void unknownRegisterTimesOut()
    {
        SimProcess sim;
        QVERIFY(Connect(sim, {}));
        Collector col(m_pManager);
        m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("FF00"), 1, FUNC_READ);
        // The 5-byte exception reply is no answer: the request times out.
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), 1, 3000);
        QVERIFY(col.listReplies.at(0).isEmpty());
        QVERIFY(col.listReports.contains(false));
        Disconnect();
    }

    void splitRepliesArriveWhole()
    {
        SimProcess sim;
        QVERIFY(Connect(
            sim, { QStringLiteral("--split"), QStringLiteral("--seed"), QStringLiteral("7") }));
        Collector col(m_pManager);
        const int nReads = 12;
        for (int i = 0; i < nReads; ++i)
            m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("2001"), 2, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), nReads, 10000);
        for (const QByteArray& ba : qAsConst(col.listReplies))
            QCOMPARE(ReadData(ba).size(), 4);
        QVERIFY(!col.listReports.contains(false));
        Disconnect();
    }

    // A capture of two channels (16- and 32-bit) streams frames that the tool's own
    // reassembly and decoding turn into the simulator's signals, sample after sample.
    void captureStreamDecodesToSignals()
    {
        SimProcess sim;
        QVERIFY(Connect(sim, { QStringLiteral("--still") }));
        QList<QByteArray> listChunks;
        QList<int> listTags;
        int nPage = 0;
        auto conn = connect(m_pManager, &ServoManageCtl::sigSendOscillWin, this,
            [&](void* pWidget, STU_OSCILL_CTL& stu, QByteArray& baData) {
                if (pWidget != &nPage)
                    return;
                listTags.append(stu.nTag);
                if (stu.nTag == 6)
                    listChunks.append(baData);
            });
        auto write = [&](const QString& strAddr, int nValue, int nTag) {
            STU_SERVO_CMD cmd;
            cmd.nWinType = WIN_OSCILL;
            cmd.pWidget = &nPage;
            cmd.stuOscill.nTag = nTag;
            m_pManager->AddServoCmd(cmd, strAddr, nValue, FUNC_WRITE_ONE);
        };
        // Channel 1: 速度反馈 (6041, I16, list index 1); channel 2: 位置反馈 (6052, I32, index 10).
        write(QStringLiteral("6000"), 0x0D, 0);
        write(QStringLiteral("6001"), 20, 1);
        write(QStringLiteral("6002"), 0x6041, 2);
        write(QStringLiteral("6003"), 0x6052, 3);
        QTRY_COMPARE_WITH_TIMEOUT(listTags.size(), 4, 3000);
        write(QStringLiteral("6006"), 1, 6);
        m_pManager->SetStreamMode(true);
        QTest::qWait(1200);
        m_pManager->SetStreamMode(false);
        write(QStringLiteral("6006"), 0, 7);
        QTRY_VERIFY_WITH_TIMEOUT(listTags.contains(7), 3000);
        disconnect(conn);
        Disconnect();

        ScopeChannels aChannels;
        aChannels[0] = { true, 2, 1.0, QStringLiteral("I16") };
        aChannels[1] = { true, 4, 1.0, QStringLiteral("I32") };
        aChannels[2] = { false, 2, 0.0, QStringLiteral("I16") };
        aChannels[3] = { false, 2, 0.0, QStringLiteral("I16") };
        ScopeFrameAssembler assembler;
        QList<QByteArray> listPayloads;
        for (const QByteArray& ba : qAsConst(listChunks))
            assembler.Feed(ba, 6, listPayloads);
        QVERIFY2(listPayloads.size() > 200, qPrintable(QString::number(listPayloads.size())));
        // The stream starts at sample 0; every set that made it decodes to the signal.
        qint64 nSample = 0;
        int nMatched = 0;
        for (const QByteArray& baPayload : qAsConst(listPayloads)) {
            const ScopeSampleList list = DecodeSerialSampleFrame(baPayload, aChannels);
            QCOMPARE(list.size(), 2);
            // Find this set's sample number: the next one whose values match.
            bool bFound = false;
            for (qint64 n = nSample; n < nSample + 50 && !bFound; ++n) {
                if (qAbs(list.at(0).dbValue - SimSignalValue(1, false, true, n)) <= 1
                    && qAbs(list.at(1).dbValue - SimSignalValue(10, true, true, n)) <= 1) {
                    nSample = n + 1;
                    bFound = true;
                }
            }
            QVERIFY2(bFound, qPrintable(QStringLiteral("set %1 is off the signal").arg(nMatched)));
            ++nMatched;
        }
    }

    void droppedRepliesTimeOutOneEach()
    {
        SimProcess sim;
        QVERIFY(Connect(sim,
            { QStringLiteral("--drop"), QStringLiteral("0.3"), QStringLiteral("--seed"),
                QStringLiteral("3") }));
        Collector col(m_pManager);
        const int nReads = 20;
        for (int i = 0; i < nReads; ++i)
            m_pManager->AddServoCmd(col.Cmd(), QStringLiteral("2001"), 1, FUNC_READ);
        QTRY_COMPARE_WITH_TIMEOUT(col.listReplies.size(), nReads, 20000);
        int nEmpty = 0;
        for (const QByteArray& ba : qAsConst(col.listReplies)) {
            if (ba.isEmpty())
                ++nEmpty;
            else
                QCOMPARE(ReadData(ba).size(), 2);
        }
        Disconnect();
        sim.Stop();
        QCOMPARE(nEmpty, SimCounter(sim.Output(), QStringLiteral("dropped")));
        QVERIFY(nEmpty > 0);
        QCOMPARE(col.listReports.count(false), nEmpty);
    }
};

QTEST_GUILESS_MAIN(TstDriveSim)
#include "tst_drivesim.moc"
