/*
 * Drives the main window against a pseudo-terminal pair standing in for a serial drive, and
 * against a fake CAN adapter. It checks tool-bar connect and disconnect, the remembered settings
 * the window reads, alarm decoding and the link-state display. Each test runs in its own temporary
 * working directory, so the sysConfig.ini that WriteConfig writes before the window is built is
 * the only configuration seen. The manager and the data store are process-wide instances: cleanup
 * closes the servo, and the tests that depend on the communication mode set it themselves. Model
 * definitions come from one XML file that initTestCase writes beside the test program.
 */
#include "canadapterfake.h"
#include "mainwindow.h"
#include "modalboxcloser.h"
#include "ptypair.h"
#include "servocanbus.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"

#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <termios.h>

using ByteList = QList<QByteArray>;

namespace {

// The model the store lists: written beside the test program before the store exists.
const char* kModelXml = R"(<SERV name="TST-APP" commode="MODBUS;CANBUS">
  <ALARM>
    <ADDR id="ERRORALARM" name="当前报警" addr="3000H" val="0"/>
    <ADDR id="ERRORRESET" name="报警复位" addr="3010H" val="1"/>
    <ERRCODE id="1" name="过流故障" code="Er.0A" mask="000Ah"/>
    <ERRCODE id="2" name="过压故障" code="Er.0C" mask="0C"/>
    <ERRCODE id="3" name="母线过压" code="Er.0C" mask="C"/>
  </ALARM>
  <MONITOR>
    <ADDRESSES>
      <ADDR id="RCTRLSTOP" name="停止采集" addr="6010H" val="0002H"/>
    </ADDRESSES>
  </MONITOR>
</SERV>
)";

// Builds a Modbus frame from hex and appends its CRC, as the drive side sees it on the wire. For
// example, "010660100002" (slave 1, function 6, register 0x6010, value 2) becomes 8 bytes, which
// is why the reads below wait for 8.
QByteArray Frame(const char* szHex)
{
    QByteArray baFrame = QByteArray::fromHex(szHex);
    AppendCrc16(baFrame);
    return baFrame;
}

// Builds a read-register reply carrying one 16-bit alarm code, high byte first. AlarmReply(10)
// gives 01 03 02 00 0A plus the CRC, seven bytes in all, and code 10 equals the model's 000Ah
// mask.
QByteArray AlarmReply(int nCode)
{
    QByteArray baFrame = QByteArray::fromHex("010302");
    baFrame.append(char(nCode >> 8)).append(char(nCode & 0xFF));
    AppendCrc16(baFrame);
    return baFrame;
}

QColor TextColor(const QLabel* pLabel)
{
    return pLabel->palette().color(QPalette::WindowText);
}

// Reads from the drive side while the event loop runs (the manager sends from it).
QByteArray ReadFrame(PtyPair& pty, int nBytes, int nWaitMs)
{
    QByteArray baData;
    QElapsedTimer timer;
    timer.start();
    // qWait keeps the event loop turning so the manager's queued write can go out. The loop stops
    // once nBytes have arrived or nWaitMs have passed, so a test that expects nothing waits the
    // full time and gets an empty array.
    while (baData.size() < nBytes && timer.elapsed() < nWaitMs) {
        QTest::qWait(5);
        baData += pty.Read(0);
    }
    return baData;
}

speed_t PtySpeed(const PtyPair& pty)
{
    // The speed is read through the master side; the tests compare it with the B constant for the
    // remembered DevBaud.
    termios tio {};
    tcgetattr(pty.MasterFd(), &tio);
    return cfgetospeed(&tio);
}

} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT
private:
    // Owned here; created in init and deleted in cleanup, so each test gets a new directory.
    QTemporaryDir* m_pWorkDir = nullptr;
    // Working directory before the first test, restored in cleanup before the temporary one is
    // deleted.
    QString m_strStartDir;

    void WriteConfig(const QVariantMap& mapValues)
    {
        // A relative name, so the file lands in the current per-test directory. The settings
        // object writes out on destruction at the end of this call, before the window that reads
        // it is built.
        QSettings settings("sysConfig.ini", QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        // Qt 5 needs the codec set for non-Latin text in the file; Qt 6 reads and writes INI files
        // as UTF-8.
        settings.setIniCodec("UTF-8");
#endif
        for (auto it = mapValues.cbegin(); it != mapValues.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QLabel* Label(MainWindow& window, const char* szName)
    {
        // Null when no QLabel with that object name exists.
        return window.findChild<QLabel*>(szName);
    }
    QToolButton* Button(MainWindow& window, const char* szName)
    {
        return window.findChild<QToolButton*>(szName);
    }

private slots:
    void initTestCase()
    {
        const QString strFolder = QCoreApplication::applicationDirPath() + "/servodata";
        // Files left from an earlier run are removed so the store lists only this model.
        QDir(strFolder).removeRecursively();
        QVERIFY(QDir().mkpath(strFolder));
        QFile file(strFolder + "/tst-app.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kModelXml);
        m_strStartDir = QDir::currentPath();
    }
    // Every test runs in a fresh working directory: its own sysConfig.ini.
    void init()
    {
        m_pWorkDir = new QTemporaryDir;
        QVERIFY(QDir::setCurrent(m_pWorkDir->path()));
    }
    void cleanup()
    {
        // The manager outlives each window, so a port left open by one test would still be open in
        // the next.
        ServoManageCtl::GetInstance()->CloseServo();
        // Lets queued events from the close be handled before the directory changes.
        QTest::qWait(50);
        QDir::setCurrent(m_strStartDir);
        delete m_pWorkDir;
        m_pWorkDir = nullptr;
    }

    void startsDisconnected()
    {
        MainWindow window;
        // Before any connect the text has no exclamation mark; the text set after a link loss has
        // one.
        QCOMPARE(Label(window, "label_Link")->text(), QString("设备未连接"));
        QCOMPARE(TextColor(Label(window, "label_Link")), QColor(255, 0, 0));
        QVERIFY(Label(window, "label_Alarm")->text().isEmpty());
        QVERIFY(Button(window, "toolBtn_Connect")->isEnabled());
        QVERIFY(!Button(window, "toolBtn_Disconnect")->isEnabled());
        QVERIFY(!window.findChild<QTimer*>("timer_Alarm")->isActive());
    }

    // The whole road: remembered serial port opened at the remembered speed, the
    // capture stop write, a missed reply, the alarm poll and its answer, disconnect.
    void toolBarConnectWithRememberedPort()
    {
        PtyPair pty;
        QVERIFY(pty.IsValid());
        // The collect pair matches the model's RCTRLSTOP entry (6010H, 0002H), so the stop write
        // is expected.
        WriteConfig({ { "ServoInfo/DevModel", "TST-APP" }, { "ServoInfo/DevType", "MODBUS" },
            { "ServoInfo/DevPort", pty.SlavePath() }, { "ServoInfo/DevBaud", 19200 },
            { "Collect/Addr", "6010" }, { "Collect/Value", "0002" } });
        MainWindow window;
        // btn_state carries false on connect and true on disconnect, checked by index below.
        QSignalSpy spyBtn(&window, &MainWindow::btn_state);
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();

        Button(window, "toolBtn_Connect")->click();
        QVERIFY(pManager->IsServoOpen());
        QCOMPARE(pManager->GetCommMode(), int(COMM_MODBUS));
        QCOMPARE(PtySpeed(pty), speed_t(B19200));
        QCOMPARE(spyBtn.count(), 1);
        QCOMPARE(spyBtn.at(0).at(0).toBool(), false);
        QVERIFY(!Button(window, "toolBtn_Connect")->isEnabled());
        QVERIFY(Button(window, "toolBtn_Disconnect")->isEnabled());
        QCOMPARE(Label(window, "label_Link")->text(), QString("设备已连接!"));
        QCOMPARE(TextColor(Label(window, "label_Link")), QColor(0, 178, 0));
        // The alarm register address comes from the model's ERRORALARM entry, 3000H, without its
        // suffix.
        QCOMPARE(window.AlarmAddr().strValue1, QString("3000"));
        QTimer* pTimer = window.findChild<QTimer*>("timer_Alarm");
        QVERIFY(pTimer->isActive());
        QCOMPARE(pTimer->interval(), 1000);

        // The capture stop command goes out first; leaving it unanswered is a time-out.
        QCOMPARE(ReadFrame(pty, 8, 500), Frame("010660100002"));
        // Nothing answers, so the manager's time-out marks the link lost and turns automatic
        // reconnecting on.
        QTRY_COMPARE_WITH_TIMEOUT(
            Label(window, "label_Link")->text(), QString("设备未连接!"), 1000);
        QCOMPARE(TextColor(Label(window, "label_Link")), QColor(255, 0, 0));
        QVERIFY(window.IsAutoReconnectOn());

        // Once a second the alarm register is read; the answer brings the link back.
        QCOMPARE(ReadFrame(pty, 8, 1500), Frame("010330000001"));
        // The reply decodes as code 10, matching the model's first ERRCODE, and the answer also
        // marks the link up again, which turns reconnecting off.
        QVERIFY(pty.Write(AlarmReply(10)));
        QTRY_COMPARE_WITH_TIMEOUT(
            Label(window, "label_Alarm")->text(), QString("报警状态：过流故障"), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(
            Label(window, "label_Link")->text(), QString("设备已连接!"), 1000);
        QVERIFY(!window.IsAutoReconnectOn());

        // Disconnect stops the poll timer and closes the port; the label keeps the lost-link text
        // with its exclamation mark.
        Button(window, "toolBtn_Disconnect")->click();
        QVERIFY(!pManager->IsServoOpen());
        QVERIFY(!pTimer->isActive());
        QCOMPARE(spyBtn.count(), 2);
        QCOMPARE(spyBtn.at(1).at(0).toBool(), true);
        QVERIFY(Button(window, "toolBtn_Connect")->isEnabled());
        QVERIFY(!Button(window, "toolBtn_Disconnect")->isEnabled());
        QCOMPARE(Label(window, "label_Link")->text(), QString("设备未连接!"));
        QVERIFY(!window.IsAutoReconnectOn());
        // The last alarm stays readable after the link is gone.
        QCOMPARE(Label(window, "label_Alarm")->text(), QString("报警状态：过流故障"));
    }

    // The remembered capture stop goes out only when it is the current model's
    // own; any other pair (another model's, a hand-edited one) is not written
    // and the keys stay as they are.
    void collectStopOnlyForTheModel_data()
    {
        // Each row writes the pair into Collect/Addr and Collect/Value; sent says whether the
        // write frame for 6010H = 0002H is expected.
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("sent");
        QTest::newRow("the model's") << "6010"
                                     << "0002" << true;
        // Matched by value: the h suffix is accepted and 2 is taken as equal to 0002.
        QTest::newRow("the model's, spelt otherwise") << "6010h"
                                                      << "2" << true;
        QTest::newRow("factory reset") << "5024"
                                       << "1" << false;
        QTest::newRow("other value") << "6010"
                                     << "0001" << false;
        QTest::newRow("other address") << "6011"
                                       << "0002" << false;
        // A 0x prefix is not accepted, so this pair is not treated as the model's.
        QTest::newRow("not hexadecimal") << "0x6010"
                                         << "0002" << false;
    }
    void collectStopOnlyForTheModel()
    {
        QFETCH(QString, addr);
        QFETCH(QString, value);
        QFETCH(bool, sent);
        PtyPair pty;
        QVERIFY(pty.IsValid());
        WriteConfig({ { "ServoInfo/DevModel", "TST-APP" }, { "ServoInfo/DevType", "MODBUS" },
            { "ServoInfo/DevPort", pty.SlavePath() }, { "ServoInfo/DevBaud", 115200 },
            { "Collect/Addr", addr }, { "Collect/Value", value } });
        MainWindow window;
        Button(window, "toolBtn_Connect")->click();
        QVERIFY(ServoManageCtl::GetInstance()->IsServoOpen());
        // Rows that send nothing still wait the full 500 ms to show that no frame arrives.
        QCOMPARE(ReadFrame(pty, 8, 500), sent ? Frame("010660100002") : QByteArray());
        // The unanswered write ends before the next row connects.
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        // Waits until both the queue and the command in flight have cleared, which the time-out on
        // the unanswered write brings about within 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(
            pManager->PendingCmds().isEmpty() && pManager->CurrentCmd().nWinType == WIN_NONE, 2000);
        Button(window, "toolBtn_Disconnect")->click();
        // The keys are read back from the file and must be unchanged in every row, sent or not.
        QSettings settings("sysConfig.ini", QSettings::IniFormat);
        QCOMPARE(settings.value("Collect/Addr").toString(), addr);
        QCOMPARE(settings.value("Collect/Value").toString(), value);
    }

    // "Can%1": the adapter number is the fourth character of the remembered port.
    void toolBarConnectOverCan_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("adapter");
        QTest::newRow("Can0") << "Can0" << 0;
        QTest::newRow("Can1") << "Can1" << 1;
    }
    void toolBarConnectOverCan()
    {
        QFETCH(QString, port);
        QFETCH(int, adapter);
        // The link takes ownership of the fake; pFake stays usable for inspection only while the
        // shared link keeps that adapter.
        auto pOwned = std::make_unique<CanAdapterFake>();
        CanAdapterFake* pFake = pOwned.get();
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        pManager->CanLink()->SetAdapter(std::move(pOwned));
        WriteConfig({ { "ServoInfo/DevModel", "TST-APP" }, { "ServoInfo/DevType", "CANBUS" },
            { "ServoInfo/DevPort", port }, { "ServoInfo/DevBaud", 500 } });
        MainWindow window;
        Button(window, "toolBtn_Connect")->click();
        QVERIFY(pManager->IsServoOpen());
        QCOMPARE(pManager->GetCommMode(), int(COMM_CANBUS));
        // Can1 must open adapter index 1, taken from the fourth character of the port name.
        QCOMPARE(pFake->nLastDevIndex, quint32(adapter));
        // The timing bytes handed to the adapter must map back to the remembered 500.
        QCOMPARE(CanTimingToRate(pFake->stuLastInit.nTiming0, pFake->stuLastInit.nTiming1), 500);
        QCOMPARE(Label(window, "label_Link")->text(), QString("设备已连接!"));

        Button(window, "toolBtn_Disconnect")->click();
        QVERIFY(!pManager->IsServoOpen());
        QVERIFY(!pFake->IsOpen());
        // The manager is shared by all tests, so Modbus mode is restored for the tests that
        // follow.
        pManager->SetCommMode("MODBUS");
    }

    void toolBarConnectFailure_data()
    {
        QTest::addColumn<QString>("port");
        // With nothing remembered no settings file is written at all, and the message then names
        // an empty port.
        QTest::newRow("nothing remembered") << "";
        QTest::newRow("port that does not exist") << "/dev/no-such-tty";
    }
    void toolBarConnectFailure()
    {
        QFETCH(QString, port);
        if (!port.isEmpty())
            WriteConfig({ { "ServoInfo/DevModel", "TST-APP" }, { "ServoInfo/DevType", "MODBUS" },
                { "ServoInfo/DevPort", port }, { "ServoInfo/DevBaud", 9600 } });
        MainWindow window;
        QSignalSpy spyBtn(&window, &MainWindow::btn_state);
        // Created before the click so it is in place when the failure message box appears; its
        // count, title and text are read afterwards.
        ModalBoxCloser box;
        Button(window, "toolBtn_Connect")->click();
        QCOMPARE(box.Shown(), 1);
        QCOMPARE(box.Title(), QString("提示"));
        // The fixed text, then the reason as the link gives it.
        const QStringList listLines = box.Text().split('\n');
        QCOMPARE(listLines.first(), QString("串口设备:%1 打开失败！").arg(port));
        if (!port.isEmpty())
            QCOMPARE(listLines.value(1), QString("打开失败：No such file or directory"));
        QVERIFY(Button(window, "toolBtn_Connect")->isEnabled());
        QVERIFY(!window.findChild<QTimer*>("timer_Alarm")->isActive());
        // A failed connect emits no button-state change.
        QCOMPARE(spyBtn.count(), 0);
    }

    void alarmDecoding_data()
    {
        // replies are fed in order to OnReceiveData; label is the final alarm-label text;
        // pageTexts lists every sigCurrentAlarm argument in the order emitted.
        QTest::addColumn<ByteList>("replies");
        QTest::addColumn<bool>("fromStatusBar");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("pageTexts");

        const QByteArray ba10 = AlarmReply(10);
        QTest::newRow("known code")
            << ByteList { ba10 } << true << "报警状态：过流故障" << QStringList { "过流故障" };
        // Repeating the code already shown emits nothing more, so one page entry remains.
        QTest::newRow("same code again changes nothing") << ByteList { ba10,
            ba10 } << true << "报警状态：过流故障" << QStringList { "过流故障" };
        // Code 0 empties the label but emits nothing.
        QTest::newRow("code 0 clears")
            << ByteList { ba10, AlarmReply(0) } << true << "" << QStringList { "过流故障" };
        QTest::newRow("same code after a clear shows again") << ByteList { ba10, AlarmReply(0),
            ba10 } << true << "报警状态：过流故障" << QStringList { "过流故障", "过流故障" };
        // No mask equals 11 (0x0B), so the unknown-code text with the decimal number is shown.
        QTest::newRow("unknown code 11")
            << ByteList { AlarmReply(11) } << true << "未知报警：代码编号11"
            << QStringList { "未知报警：代码编号11" };
        // 12 is 0x0C, equal to both the 0C and C masks. Each match is emitted, and the label ends
        // on the later entry.
        QTest::newRow("every matching entry, the last one stays")
            << ByteList { AlarmReply(12) } << true << "报警状态：母线过压"
            << QStringList { "过压故障", "母线过压" };
        // The CRC is valid, but the reply is nine bytes long with a byte count of 4, and it is
        // ignored.
        QTest::newRow("nine bytes ignored")
            << ByteList { Frame("0103040000000A") } << true << "" << QStringList {};
        // Function 6 instead of 3, at the same seven-byte length, and it is ignored.
        QTest::newRow("other function ignored")
            << ByteList { Frame("010602000A") } << true << "" << QStringList {};
        // No CRC is appended; the last two bytes are zeros, and the reply is ignored.
        QTest::newRow("damaged reply ignored")
            << ByteList { QByteArray::fromHex("010302000A0000") } << true << "" << QStringList {};
        // The second reply declares one data byte, so the label keeps the first reply's alarm.
        QTest::newRow("byte count other than 2 ignored")
            << ByteList { ba10, Frame("010301000A") } << true << "报警状态：过流故障"
            << QStringList { "过流故障" };
        // Handed in with the window as the requester instead of its status bar.
        QTest::newRow("reply for another requester ignored")
            << ByteList { ba10 } << false << "" << QStringList {};
    }
    void alarmDecoding()
    {
        QFETCH(ByteList, replies);
        QFETCH(bool, fromStatusBar);
        QFETCH(QString, label);
        QFETCH(QStringList, pageTexts);

        ServoDataCtl* pStore = ServoDataCtl::GetInstance();
        QStringList listModels;
        pStore->GetModelList(listModels);
        // Selects the test model in the shared store; 0 is the expected result.
        QCOMPARE(pStore->SelectModel(listModels.indexOf("TST-APP")), 0);
        ServoManageCtl::GetInstance()->SetCommMode("MODBUS");

        MainWindow window;
        QSignalSpy spyPage(&window, &MainWindow::sigCurrentAlarm);
        // The requester pointer decides whether the window takes the reply as the answer to its
        // own alarm poll.
        void* pWidget = fromStatusBar ? static_cast<void*>(window.statusBar()) : &window;
        for (const QByteArray& baReply : replies)
            window.OnReceiveData(pWidget, baReply);
        QCOMPARE(Label(window, "label_Alarm")->text(), label);
        QStringList listTexts;
        for (const QList<QVariant>& args : spyPage)
            listTexts.append(args.at(0).toString());
        QCOMPARE(listTexts, pageTexts);
    }

    void linkStateWithoutOpenPort()
    {
        // Mode set explicitly because the manager is shared across tests.
        ServoManageCtl::GetInstance()->SetCommMode("MODBUS");
        MainWindow window;
        // Driven directly, with no port ever opened.
        window.OnServoStateMsg(true);
        QCOMPARE(Label(window, "label_Link")->text(), QString("设备已连接!"));
        QVERIFY(!window.IsAutoReconnectOn());
        // A time-out after the port was closed must not start reopening it.
        window.OnServoStateMsg(false);
        QCOMPARE(Label(window, "label_Link")->text(), QString("设备未连接!"));
        QCOMPARE(TextColor(Label(window, "label_Link")), QColor(255, 0, 0));
        QVERIFY(!window.IsAutoReconnectOn());
    }

    void modelChangeReloadsPages()
    {
        MainWindow window;
        QSignalSpy spyReload(&window, &MainWindow::sigPagesReload);
        STU_SERVO_COMM stuInfo { "TST-APP", "MODBUS", "/dev/ttyS3", 57600, false };
        // The first report counts as a model change and reloads the pages once.
        window.OnServoManageInfo(stuInfo);
        QCOMPARE(spyReload.count(), 1);
        QCOMPARE(window.ServoInfo().strDevPort, QString("/dev/ttyS3"));
        QCOMPARE(window.ServoInfo().nDevBaud, 57600);

        stuInfo.strDevPort = "/dev/ttyS4"; // same model, other port
        // Same model: the new port is taken, but the pages are not reloaded.
        window.OnServoManageInfo(stuInfo);
        QCOMPARE(spyReload.count(), 1);
        QCOMPARE(window.ServoInfo().strDevPort, QString("/dev/ttyS4"));

        stuInfo.strDevModel = "TST-OTHER";
        window.OnServoManageInfo(stuInfo);
        QCOMPARE(spyReload.count(), 2);
        QCOMPARE(window.ServoInfo().strDevModel, QString("TST-OTHER"));
    }

    void companyUrl_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("taken");
        QTest::newRow("https") << "https://servo.example.com/zh/" << true;
        QTest::newRow("http") << "http://192.168.1.20:8080/" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "http://" << false;
        QTest::newRow("program path") << "/usr/bin/xterm" << false;
    }
    void companyUrl()
    {
        QFETCH(QString, configured);
        QFETCH(bool, taken);
        // Read before any Web/CompanyUrl key exists in the fresh directory, so this is the
        // built-in default.
        const QString strDefault = MainWindow::CompanyUrl();
        QVERIFY(strDefault.startsWith("http"));
        WriteConfig({ { "Web/CompanyUrl", configured } });
        // Only http and https addresses with a host replace the default; each refused row falls
        // back to it.
        QCOMPARE(MainWindow::CompanyUrl(), taken ? configured : strDefault);
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
