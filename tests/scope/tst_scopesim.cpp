// The oscilloscope page against the real simulated drive, on the serial link
// and on Qt's virtual CAN bus: the captured points are the drive's signals,
// stopping stops the drive, and a saved recording loads back unchanged.
#include "canplugin.h"
#include "modalboxcloser.h"
#include "oscilloscopewidget.h"
#include "scopetrigger.h"
#include "servocustomplot.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "simprocess.h"
#include "simregisters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Positions in the bundled model's channel list.
constexpr int kSpeedFbk = 1; // I16, coef 1
constexpr int kPosFbk = 10; // I32, coef 1

quint16 FreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// servo-drive-sim on the virtual CAN bus, hosting the bus on a port of its own.
class CanSim
{
public:
    QString strServer;
    ~CanSim()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    // What the simulator has printed so far.
    QString Output()
    {
        m_strOut += QString::fromLocal8Bit(m_process.readAll());
        return m_strOut;
    }
    bool Start()
    {
        strServer = QStringLiteral("tcp://127.0.0.1:%1").arg(FreePort());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(SimProcess::Program(),
            { "--model", SimProcess::BundledModel(), "--can", "virtualcan", "--can-server",
                strServer, "--still" });
        if (!m_process.waitForStarted(5000))
            return false;
        QString strOut;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            strOut += QString::fromLocal8Bit(m_process.readAll());
            if (strOut.contains("CAN virtualcan can0")) {
                m_strOut = strOut;
                return true;
            }
        }
        return false;
    }

private:
    QProcess m_process;
    QString m_strOut;
};
} // namespace

// Each capture here starts from the form's choices, not the last one's.
static void ForgetChoices()
{
    QSettings ini("sysConfig.ini", QSettings::IniFormat);
    for (const QString& strGroup : ini.childGroups()) {
        if (strGroup.startsWith("Scope_"))
            ini.remove(strGroup);
    }
}

class TstScopeSim : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    ServoManageCtl* m_pManager = nullptr;

    bool Settle()
    {
        return QTest::qWaitFor(
            [this] {
                return m_pManager->PendingCmds().isEmpty()
                    && m_pManager->CurrentCmd().nWinType == WIN_NONE;
            },
            3000);
    }

    // The channel holds consecutive samples of the simulator's signal for list entry nList.
    static void CheckSignal(const ScopeChannelBuffer& data, int nList, bool b32)
    {
        const int nCount = int(data.Size());
        QVERIFY2(nCount > 500, qPrintable(QString::number(nCount)));
        int nOffset = -1;
        for (int o = 0; o < 50 && nOffset < 0; ++o) {
            bool bMatch = true;
            for (int i = 0; i < 5 && bMatch; ++i)
                bMatch = data.At(i) == double(SimSignalValue(nList, b32, true, o + i));
            if (bMatch)
                nOffset = o;
        }
        QVERIFY2(nOffset >= 0, "the first points are no samples of the drive's signal");
        for (int i = 0; i < nCount; ++i) {
            const double dbWant = double(SimSignalValue(nList, b32, true, nOffset + i));
            QVERIFY2(data.At(i) == dbWant,
                qPrintable(QString("point %1 of %2: %3, drive sent %4")
                               .arg(i)
                               .arg(nCount)
                               .arg(data.At(i))
                               .arg(dbWant)));
        }
    }

    void CaptureCheckAndReload(const QString& strTag)
    {
        ModalBoxCloser closer;
        ForgetChoices();
        OscilloscopeWidget page;
        page.findChild<QComboBox*>("comBox_Ch1")->setCurrentIndex(kSpeedFbk);
        page.findChild<QCheckBox*>("checkBox_Ch1")->setChecked(true);
        page.findChild<QComboBox*>("comBox_Ch2")->setCurrentIndex(kPosFbk);
        page.findChild<QCheckBox*>("checkBox_Ch2")->setChecked(true);

        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY2(page.IsCapturing(), qPrintable(closer.Seen().join(',')));
        QTest::qWait(2500);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(Settle());
        QTest::qWait(150); // the last queued payloads are decoded

        int nAfterStop = 0;
        QMetaObject::Connection conn = connect(m_pManager, &ServoManageCtl::sigSendOscillWin, this,
            [&nAfterStop](void*, STU_OSCILL_CTL&, QByteArray&) { ++nAfterStop; });
        QTest::qWait(300);
        disconnect(conn);
        QCOMPARE(nAfterStop, 0); // the drive took the stop: nothing streams any more

        ServoCustomPlot* pPlot = page.Plot();
        CheckSignal(pPlot->ChannelData(0), kSpeedFbk, false);
        CheckSignal(pPlot->ChannelData(1), kPosFbk, true);
        QCOMPARE(pPlot->ChannelData(0).Size(), pPlot->ChannelData(1).Size());

        QVector<QVector<double>> before(2);
        for (int k = 0; k < 2; ++k)
            for (qint64 i = 0; i < pPlot->ChannelData(k).Size(); ++i)
                before[k].append(pPlot->ChannelData(k).At(i));
        const QString strPath = m_dir.filePath(strTag + ".csv");
        QVERIFY(page.HasPlotData());
        QVERIFY(page.SavePlotDataFile(strPath));
        QVERIFY(page.LoadPlotDataFile(strPath));
        QVERIFY(QTest::qWaitFor([&] { return !page.IsLoadingPlotData(); }, 10000));
        for (int k = 0; k < 2; ++k) {
            const ScopeChannelBuffer& data = pPlot->ChannelData(k);
            QCOMPARE(data.Size(), qint64(before[k].size()));
            for (int i = 0; i < before[k].size(); ++i)
                QCOMPARE(data.At(i), before[k].at(i));
        }
        QVERIFY(closer.Seen().isEmpty());
    }

    // Every sample set the drive puts on the bus is plotted, also those whose
    // bytes look like a reply (second byte 3, 6 or 0x65). The drive is stopped
    // first, so that no set is still on its way when the page stops.
    void EverySetPlotted(CanSim& sim)
    {
        ModalBoxCloser closer;
        ForgetChoices();
        OscilloscopeWidget page;
        // About 4 % of this signal's sets have a second byte of 3, 6 or 0x65.
        page.findChild<QComboBox*>("comBox_Ch1")->setCurrentIndex(kPosFbk);
        page.findChild<QCheckBox*>("checkBox_Ch1")->setChecked(true);
        page.findChild<QSpinBox*>("spinBox_Period")->setValue(4); // 2500 sets/s
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY2(page.IsCapturing(), qPrintable(closer.Seen().join(',')));
        QTest::qWait(3000);

        QElapsedTimer sinceFrame;
        sinceFrame.start();
        QMetaObject::Connection conn = connect(m_pManager, &ServoManageCtl::sigSendOscillWin, this,
            [&sinceFrame](void*, STU_OSCILL_CTL&, QByteArray&) { sinceFrame.start(); });
        STU_SERVO_CMD stuStop;
        stuStop.nWinType = WIN_MAIN;
        m_pManager->AddServoCmd(stuStop, "6006", 0, FUNC_WRITE_ONE);
        QVERIFY(QTest::qWaitFor([&] { return sinceFrame.elapsed() > 400; }, 5000));
        disconnect(conn);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY(Settle());
        QTest::qWait(250); // the frame timer plots what is queued

        QRegularExpressionMatch match;
        QVERIFY(QTest::qWaitFor(
            [&] {
                match
                    = QRegularExpression("capture stopped, (\\d+) sample sets").match(sim.Output());
                return match.hasMatch();
            },
            2000));
        const int nSent = match.captured(1).toInt();
        QVERIFY2(nSent > 3000, qPrintable(sim.Output()));
        const ScopeChannelBuffer& data = page.Plot()->ChannelData(0);
        QCOMPARE(data.Size(), qint64(nSent));
        // In the drive's order (a drive that falls behind the bus skips sets
        // without counting them, so the points need not be consecutive).
        qint64 nSample = 0;
        for (qint64 i = 0; i < data.Size(); ++i) {
            const qint64 nFrom = nSample;
            while (double(SimSignalValue(kPosFbk, true, true, nSample)) != data.At(i)
                && nSample < nFrom + 1000)
                ++nSample;
            QVERIFY2(
                nSample < nFrom + 1000, qPrintable(QString("point %1 is no later sample").arg(i)));
            ++nSample;
        }
    }

    // 单次: the capture stops by itself once its record is in, with the
    // drive's rising zero crossing at the pre-trigger position (x 0).
    void SingleShot()
    {
        ModalBoxCloser closer;
        ForgetChoices();
        OscilloscopeWidget page;
        page.findChild<QComboBox*>("comBox_Ch1")->setCurrentIndex(kSpeedFbk);
        page.findChild<QCheckBox*>("checkBox_Ch1")->setChecked(true);
        STU_SCOPE_TRIGGER stuTrigger;
        stuTrigger.eMode = ScopeTriggerMode::Single;
        stuTrigger.nChannel = 0;
        stuTrigger.eEdge = ScopeTriggerEdge::Rising;
        stuTrigger.dbLevel = 0.0;
        stuTrigger.dbHysteresis = 100.0;
        stuTrigger.nPrePercent = 20;
        stuTrigger.nLength = 500;
        page.SetTriggerSettings(stuTrigger);
        page.on_pushBtn_CollectPlot_clicked();
        QVERIFY2(page.IsCapturing(), qPrintable(closer.Seen().join(',')));
        QVERIFY(QTest::qWaitFor([&] { return !page.IsCapturing(); }, 5000));
        QVERIFY(Settle());

        const ScopeChannelBuffer& data = page.Plot()->ChannelData(0);
        QCOMPARE(data.Size(), qint64(500));
        QCOMPARE(data.FirstKey(), qint64(-100));
        QCOMPARE(page.Plot()->xAxis->range(), QCPRange(-100, 400));
        // The signal crosses 0 upwards between x -1 and x 0.
        QVERIFY(data.At(99) < 0.0);
        QVERIFY(data.At(100) >= 0.0);
        QCOMPARE(data.KeyAt(100), qint64(0));
        QVERIFY(page.Plot()->TriggerMark()->visible());
        // Following (on by default) fits the record, though the single shot
        // ended the capture at once.
        const std::pair<double, double> minMax = data.MinMax(0, data.Size());
        QVERIFY2(page.Plot()->yAxis->range().contains(minMax.first)
                && page.Plot()->yAxis->range().contains(minMax.second),
            qPrintable(QString("y %1..%2, record %3..%4")
                           .arg(page.Plot()->yAxis->range().lower)
                           .arg(page.Plot()->yAxis->range().upper)
                           .arg(minMax.first)
                           .arg(minMax.second)));
        QVERIFY(page.HasPlotData());
        QVERIFY(closer.Seen().isEmpty());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        // A settings file of its own here, or the pages would use the user's.
        QVERIFY(QFile("sysConfig.ini").open(QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
        m_pManager = ServoManageCtl::GetInstance();
    }

    void serialLink()
    {
        SimProcess sim;
        QVERIFY2(sim.Start({ "--still" }), qPrintable(sim.Error()));
        m_pManager->SetCommMode("MODBUS");
        QVERIFY(m_pManager->OpenServo(sim.PortPath(), 115200, 0));
        CaptureCheckAndReload("serial");
        SingleShot();
        m_pManager->CloseServo();
        QTest::qWait(100);
    }

    void canLink()
    {
        SKIP_WITHOUT_CAN_PLUGIN("virtualcan");
        CanSim sim;
        QVERIFY(sim.Start());
        {
            QSettings ini("sysConfig.ini", QSettings::IniFormat);
            ini.setValue("Can/Backend", "virtualcan");
            ini.setValue("Can/VirtualServer", sim.strServer);
        }
        m_pManager->SetCommMode("CANBUS");
        QVERIFY(m_pManager->OpenServo(QString(), 1000, 0));
        QTest::qWait(300); // the virtual bus connects
        // The first capture on this drive: the count it reports is this capture's.
        EverySetPlotted(sim);
        CaptureCheckAndReload("can");
        m_pManager->CloseServo();
    }
};

QTEST_MAIN(TstScopeSim)
#include "tst_scopesim.moc"
