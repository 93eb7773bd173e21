// The tool's manager against the real simulated drive on Qt's virtual CAN bus,
// each on its own private TCP port, found through sysConfig.ini as a user would.
#include "canadapter.h"
#include "canplugin.h"
#include "scopestream.h"
#include "servocanbus.h"
#include "servoconv.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "simprocess.h"
#include "simregisters.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QDeadlineTimer>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Param
{
    QString strAddr;
    QString strType;
    qint64 nDef = 0;
};

QDomDocument BundledDocument()
{
    QFile file(SimProcess::BundledModel());
    QDomDocument doc;
    if (file.open(QIODevice::ReadOnly))
        doc.setContent(&file);
    return doc;
}

// First parameter of the bundled model matching the predicate, read straight from the XML.
template <typename Pred> Param FindParam(Pred pred)
{
    const QDomNodeList list = BundledDocument().elementsByTagName(QStringLiteral("PARAM"));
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

quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// servo-drive-sim --can virtualcan, hosting the bus on a port of its own.
class CanSim
{
public:
    QString strServer;
    QString strOutput;

    ~CanSim() { Stop(); }
    bool Start(const QStringList& listArgs = {})
    {
        strServer = QStringLiteral("tcp://127.0.0.1:%1").arg(FreePort());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(SimProcess::Program(),
            QStringList { QStringLiteral("--model"), SimProcess::BundledModel(),
                QStringLiteral("--can"), QStringLiteral("virtualcan"),
                QStringLiteral("--can-server"), strServer, QStringLiteral("--still") }
                + listArgs);
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            strOutput += QString::fromLocal8Bit(m_process.readAll());
            if (strOutput.contains(QStringLiteral("CAN virtualcan can0")))
                return true;
        }
        qWarning() << "simulator did not come up:" << strOutput;
        return false;
    }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
        strOutput += QString::fromLocal8Bit(m_process.readAll());
    }
    int Counter(const QString& strName) const
    {
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("(\\d+) ") + strName).match(strOutput);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

private:
    QProcess m_process;
};

// What the manager routes to one requester of each of two kinds.
class Collector : public QObject
{
public:
    QList<QByteArray> listParams;
    QList<QPair<int, QByteArray>> listOscill; // nDataFrame, bytes

    explicit Collector(ServoManageCtl* pManager)
    {
        connect(pManager, &ServoManageCtl::sigSendParamsWin, this,
            [this](void* pWidget, STU_PARAM_CTL&, QByteArray& baData) {
                if (pWidget == this)
                    listParams.append(baData);
            });
        connect(pManager, &ServoManageCtl::sigSendOscillWin, this,
            [this](void* pWidget, STU_OSCILL_CTL& stu, QByteArray& baData) {
                if (pWidget == this)
                    listOscill.append(qMakePair(stu.nDataFrame, baData));
            });
    }
    STU_SERVO_CMD Cmd(int nWinType, int nTag = 0)
    {
        STU_SERVO_CMD cmd;
        cmd.nWinType = nWinType;
        cmd.pWidget = this;
        cmd.stuOscill.nTag = nTag;
        return cmd;
    }
};

QString Hex(int nValue)
{
    return QString::number(nValue, 16);
}

// A bus member of Qt's own on the simulator's virtual bus, none of the tool's code:
// sends request frames on 0x008 and takes reply frames from 0x009.
class BusMaster
{
public:
    explicit BusMaster(const QString& strServer)
    {
        QString strError;
        m_pDevice.reset(QCanBus::instance()->createDevice(
            QStringLiteral("virtualcan"), strServer + QStringLiteral("/can0"), &strError));
        if (!m_pDevice || !m_pDevice->connectDevice())
            return;
        QDeadlineTimer deadline(3000);
        while (m_pDevice->state() != QCanBusDevice::ConnectedState && !deadline.hasExpired())
            QTest::qWait(10);
        QTest::qWait(300); // until the virtual connection carries frames
    }
    ~BusMaster()
    {
        if (m_pDevice)
            m_pDevice->disconnectDevice();
    }
    bool IsConnected() const
    {
        return m_pDevice && m_pDevice->state() == QCanBusDevice::ConnectedState;
    }
    // Sends one request and waits for the next reply; empty when none came in nWaitMs.
    QByteArray Ask(const QByteArray& baRequest, int nWaitMs, qint64* pMs = nullptr)
    {
        while (m_pDevice->framesAvailable() > 0)
            m_pDevice->readFrame();
        QElapsedTimer clock;
        clock.start();
        m_pDevice->writeFrame(QCanBusFrame(0x008, baRequest));
        while (clock.elapsed() < nWaitMs) {
            QTest::qWait(2);
            while (m_pDevice->framesAvailable() > 0) {
                const QCanBusFrame frame = m_pDevice->readFrame();
                if (frame.frameId() == 0x009) {
                    if (pMs)
                        *pMs = clock.elapsed();
                    return frame.payload();
                }
            }
        }
        return {};
    }

private:
    std::unique_ptr<QCanBusDevice> m_pDevice;
};

} // namespace

class TstDriveSimCan : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_strOldDir;
    ServoManageCtl* m_pManager = nullptr;
    bool m_bAdapterChosen = false;

    // Points the tool at the simulator the way a user does: sysConfig.ini in the
    // working directory, then adapter 0 of the CAN link.
    bool Connect(const CanSim& sim)
    {
        {
            QSettings ini(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Can/Backend"), QStringLiteral("virtualcan"));
            ini.setValue(QStringLiteral("Can/VirtualServer"), sim.strServer);
        }
        // The link reads the settings at its first use; later simulators get a new adapter.
        if (m_bAdapterChosen)
            m_pManager->CanLink()->SetAdapter(CreateCanAdapter(ReadCanSettings()));
        m_bAdapterChosen = true;
        m_pManager->SetCommMode(QStringLiteral("CANBUS"));
        return m_pManager->OpenServo(QString(), 1000, 0);
    }

    // One request at a time: queued, then waited for (a reply or the time-out).
    QByteArray Ask(Collector& col, const STU_SERVO_CMD& cmd, const QString& strAddr, int nValue,
        int nFunc, int nWaitMs = 2000)
    {
        const int nBefore = cmd.nWinType == WIN_PARAMS ? col.listParams.size() : -1;
        m_pManager->AddServoCmd(cmd, strAddr, nValue, nFunc);
        QDeadlineTimer deadline(nWaitMs);
        while (!deadline.hasExpired()) {
            QTest::qWait(5);
            if (col.listParams.size() > nBefore)
                return col.listParams.last();
        }
        return {};
    }

    // A capture-register write, waited for until its echo comes back on 0x009.
    bool WriteScope(Collector& col, int nAddr, int nValue, int nTag)
    {
        col.listOscill.clear();
        m_pManager->AddServoCmd(col.Cmd(WIN_OSCILL, nTag), Hex(nAddr), nValue, FUNC_WRITE_ONE);
        QDeadlineTimer deadline(2000);
        while (!deadline.hasExpired()) {
            QTest::qWait(5);
            for (const auto& pair : qAsConst(col.listOscill)) {
                if (pair.first == 0 && pair.second == BuildCanData(6, Hex(nAddr), nValue))
                    return true;
            }
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_CAN_PLUGIN("virtualcan");
        QVERIFY(m_dir.isValid());
        m_strOldDir = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_pManager = ServoManageCtl::GetInstance();
    }

    void cleanupTestCase() { QDir::setCurrent(m_strOldDir); }

    void parametersReadAndWrite()
    {
        const Param p16 = FindParam([](const Param& p) {
            return (p.strType == QLatin1String("U16") || p.strType == QLatin1String("I16"))
                && p.nDef > 0 && p.nDef < 0x8000;
        });
        const Param p32
            = FindParam([](const Param& p) { return p.strType == QLatin1String("I32"); });
        QVERIFY(!p16.strAddr.isEmpty());
        QVERIFY(!p32.strAddr.isEmpty());

        CanSim sim;
        QVERIFY(sim.Start());
        QVERIFY(Connect(sim));
        Collector col(m_pManager);
        const STU_SERVO_CMD cmd = col.Cmd(WIN_PARAMS);

        // One register: the Modbus reply with zeros for its CRC, 7 bytes.
        QByteArray baDef(2, '\0');
        baDef[0] = char(p16.nDef >> 8);
        baDef[1] = char(p16.nDef & 0xFF);
        QCOMPARE(Ask(col, cmd, p16.strAddr, 1, FUNC_READ),
            QByteArray::fromHex("010302") + baDef + QByteArray(2, '\0'));

        // A write is echoed whole and read back.
        QCOMPARE(Ask(col, cmd, p16.strAddr, 123, FUNC_WRITE_ONE),
            BuildCanData(FUNC_WRITE_ONE, p16.strAddr, 123));
        QCOMPARE(Ask(col, cmd, p16.strAddr, 1, FUNC_READ), QByteArray::fromHex("010302007b0000"));

        // Function 16 carries 16 bits, widened by the drive to the 32-bit parameter
        // (a negative value, sign-extended, is checked in refusedAndLateReplies).
        const QByteArray baEcho16 = Ask(col, cmd, p32.strAddr, 12345, FUNC_WRITE_TWO);
        QCOMPARE(baEcho16.toHex(), (BuildCanData(16, p32.strAddr, 0).left(4).toHex() + "00020000"));
        const QByteArray baRead32 = Ask(col, cmd, p32.strAddr, 2, FUNC_READ);
        QCOMPARE(baRead32.size(), 8);
        QCOMPARE(baRead32.left(3), QByteArray::fromHex("010304"));
        QCOMPARE(BytesToInt32(baRead32.mid(3, 4)), qint32(12345));
        m_pManager->CloseServo();
    }

    void captureStreamsTheSyntheticSignals()
    {
        QDomDocument doc = BundledDocument();
        SimRegisters regs;
        QVERIFY(LoadSimRegisters(doc.documentElement(), regs).isEmpty());
        int c32 = -1;
        int c16 = -1;
        for (int c = regs.listChannels.size() - 1; c >= 0; --c) {
            if (regs.listChannels.at(c).strType == QLatin1String("I32"))
                c32 = c;
            if (regs.listChannels.at(c).strType == QLatin1String("I16"))
                c16 = c;
        }
        QVERIFY(c32 >= 0 && c16 >= 0);
        QVERIFY(regs.nEnableAddr >= 0 && regs.nPeriodAddr >= 0 && regs.anChannelAddr[0] >= 0
            && regs.anChannelAddr[2] >= 0 && regs.nStartAddr >= 0 && regs.nStopAddr >= 0);

        CanSim sim;
        QVERIFY(sim.Start());
        QVERIFY(Connect(sim));
        Collector col(m_pManager);

        // Channel 1 a 32-bit signal, channel 2 off (16 bits wide), channel 3 a 16-bit
        // signal: the frame holds 4 + 2 + 2 bytes, channel 3 behind the unused slot.
        QVERIFY(WriteScope(col, regs.nEnableAddr, 0x13, 0));
        QVERIFY(WriteScope(col, regs.nPeriodAddr, 2, 1)); // 0.2 ms
        QVERIFY(WriteScope(col, regs.anChannelAddr[0], regs.listChannels.at(c32).nAddr, 2));
        QVERIFY(WriteScope(col, regs.anChannelAddr[2], regs.listChannels.at(c16).nAddr, 4));

        // Started as the oscilloscope starts it: the start write, then stream mode.
        col.listOscill.clear();
        m_pManager->AddServoCmd(
            col.Cmd(WIN_OSCILL, 6), Hex(regs.nStartAddr), regs.nStartVal, FUNC_WRITE_ONE);
        m_pManager->SetStreamMode(true);

        // The drive asks first; no sample comes before the answer.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&col] {
                for (const auto& pair : qAsConst(col.listOscill))
                    if (pair.first == 1 && IsScopeDriveRequest(pair.second))
                        return true;
                return false;
            }(),
            3000);
        QTest::qWait(100);
        for (const auto& pair : qAsConst(col.listOscill))
            QVERIFY2(pair.first == 0 || IsScopeDriveRequest(pair.second), "sample before answer");
        m_pManager->AddServoCmd(
            col.Cmd(WIN_OSCILL, 6), QLatin1String(kScopeCanAnswerAddr), 0, kScopeCanRequestFunc);

        // Over half a cycle of the 32-bit signal, so that it turns negative.
        const int nWanted = 700;
        QList<QByteArray> listSamples;
        QDeadlineTimer deadline(8000);
        int nSeen = 0;
        while (listSamples.size() < nWanted && !deadline.hasExpired()) {
            QTest::qWait(20);
            for (; nSeen < col.listOscill.size(); ++nSeen) {
                const auto& pair = col.listOscill.at(nSeen);
                if (pair.first == 1 && !IsScopeDriveRequest(pair.second))
                    listSamples.append(pair.second);
            }
        }
        m_pManager->SetStreamMode(false);
        m_pManager->AddServoCmd(
            col.Cmd(WIN_OSCILL, 7), Hex(regs.nStopAddr), regs.nStopVal, FUNC_WRITE_ONE);
        QTest::qWait(100);
        m_pManager->CloseServo();
        QVERIFY2(listSamples.size() >= nWanted, qPrintable(QString::number(listSamples.size())));

        // Decoded as the oscilloscope decodes CAN frames: consecutive samples from 0.
        ScopeChannels aChannels;
        aChannels[0] = { true, 4, 1.0, QStringLiteral("I32") };
        aChannels[1] = { false, 2, 0.0, QStringLiteral("I16") };
        aChannels[2] = { true, 2, 1.0, QStringLiteral("I16") };
        aChannels[3] = { false, 2, 0.0, QStringLiteral("I16") };
        bool bNegative32 = false;
        for (int n = 0; n < nWanted; ++n) {
            const QByteArray& baFrame = listSamples.at(n);
            QCOMPARE(baFrame.size(), 8);
            const ScopeSampleList samples = DecodeCanSampleFrame(baFrame, aChannels);
            QCOMPARE(samples.size(), 2);
            QCOMPARE(samples.at(0).nChannel, 0);
            QCOMPARE(samples.at(1).nChannel, 2);
            const double db32 = double(SimSignalValue(c32, true, true, n));
            const double db16 = double(SimSignalValue(c16, false, true, n));
            QVERIFY2(qAbs(samples.at(0).dbValue - db32) <= 1.0,
                qPrintable(QStringLiteral("sample %1: %2 / %3")
                               .arg(n)
                               .arg(samples.at(0).dbValue)
                               .arg(db32)));
            QVERIFY2(qAbs(samples.at(1).dbValue - db16) <= 1.0,
                qPrintable(QStringLiteral("sample %1: %2 / %3")
                               .arg(n)
                               .arg(samples.at(1).dbValue)
                               .arg(db16)));
            QCOMPARE(baFrame.mid(4, 2), QByteArray(2, '\0')); // the unused slot
            bNegative32 = bNegative32 || db32 < -65536;
        }
        QVERIFY(bNegative32); // both halves of the 32-bit value were exercised
    }

    void droppedRepliesAreCounted()
    {
        CanSim sim;
        QVERIFY(sim.Start({ QStringLiteral("--drop"), QStringLiteral("0.3"),
            QStringLiteral("--seed"), QStringLiteral("3") }));
        QVERIFY(Connect(sim));
        Collector col(m_pManager);
        const int nReads = 12;
        int nMissing = 0;
        for (int i = 0; i < nReads; ++i) {
            // Without an answer the request ends by the next reply or the manager's time-out.
            const QByteArray ba
                = Ask(col, col.Cmd(WIN_PARAMS), QStringLiteral("2001"), 1, FUNC_READ, 700);
            if (ba.isEmpty())
                ++nMissing;
            else
                QCOMPARE(ba.left(3), QByteArray::fromHex("010302"));
        }
        m_pManager->CloseServo();
        sim.Stop();
        QVERIFY(nMissing > 0);
        QCOMPARE(nMissing, sim.Counter(QStringLiteral("dropped")));
    }

    // --exception, --jitter and --late-every on the bus: refusals are 01 func|0x80 02,
    // every reply waits its drawn turnaround, every third one the late hold-back too.
    // A signed 32-bit parameter written with function 16 gets the 16 bits sign-extended.
    void refusedAndLateReplies()
    {
        const QString strI32
            = FindParam([](const Param& p) { return p.strType == QLatin1String("I32"); }).strAddr;
        QCOMPARE(strI32.size(), 4);
        CanSim sim;
        QVERIFY(sim.Start({ QStringLiteral("--exception"), QStringLiteral("2005H"),
            QStringLiteral("--jitter"), QStringLiteral("10-30"), QStringLiteral("--late-every"),
            QStringLiteral("3"), QStringLiteral("--late-ms"), QStringLiteral("450") }));
        BusMaster master(sim.strServer);
        QVERIFY(master.IsConnected());
        const QList<QPair<QString, QString>> listCases {
            { "0103200500010000", "018302" }, // a refused register
            { "0106200500010000", "018602" },
            { "0103200100010000", "01030200000000" }, // late
            { "0110200500070000", "019002" },
            { "0106200100070000", "0106200100070000" },
            { "0103200100010000", "01030200070000" }, // late
            { "0110" + strI32 + "fffb0000", "0110" + strI32 + "00020000" },
            { "0103" + strI32 + "00020000", "010304fffbffff00" },
        };
        for (int i = 0; i < listCases.size(); ++i) {
            qint64 nMs = -1;
            const QByteArray baRequest = QByteArray::fromHex(listCases.at(i).first.toLatin1());
            QCOMPARE(QString::fromLatin1(master.Ask(baRequest, 2000, &nMs).toHex()),
                listCases.at(i).second.toLower());
            QVERIFY2(nMs >= 10, qPrintable(QString::number(nMs)));
            if (i % 3 == 2)
                QVERIFY2(nMs >= 460, qPrintable(QString::number(nMs)));
            else
                QVERIFY2(nMs < 400, qPrintable(QString::number(nMs)));
        }
        sim.Stop();
        QCOMPARE(sim.Counter(QStringLiteral("exceptions")), 3);
        QCOMPARE(sim.Counter(QStringLiteral("late")), 2);
    }
};

QTEST_GUILESS_MAIN(TstDriveSimCan)
#include "tst_drivesimcan.moc"
