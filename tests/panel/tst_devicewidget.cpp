/*
 * Tests the device connection panel against two model files written beside the test program, a
 * pseudo-terminal pair (with or without a DrivePeer answering on it) and a CanAdapterFake
 * installed into the manager's CAN link. Each test builds a DeviceWidget from a remembered
 * STU_SERVO_COMM, finds its combo boxes, status label and switch button by object name, and checks
 * them together with the shared ServoManageCtl and ServoDataCtl singletons and the settings file.
 * Because those singletons outlive each test, cleanup closes any open link, and the CAN tests set
 * the comm mode back to MODBUS themselves.
 */
#include "canadapterfake.h"
#include "devicewidget.h"
#include "drivepeer.h"
#include "modalboxcloser.h"
#include "ptypair.h"
#include "servocanbus.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servopaths.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSettings>
#include <QtTest>
#include <termios.h>

namespace {

// Two models the store lists: written beside the test program before the store exists.
const char* kModelA = R"(<SERV name="TST-A" commode="MODBUS;CANBUS">
  <ALARM><ADDR id="FILE" name="a.xml"/><ADDR id="ERRORALARM" addr="3000H"/></ALARM></SERV>)";
// TST-B offers only CANBUS, so choosing it cuts the link types to one and switches the speeds and
// ports to the CAN lists; unlike TST-A it names no ERRORALARM address.
const char* kModelB = R"(<SERV name="TST-B" commode="CANBUS">
  <ALARM><ADDR id="FILE" name="b.xml"/></ALARM></SERV>)";

// Item texts in list order, so comparisons check order as well as content; an empty box gives an
// empty list.
QStringList Items(const QComboBox* pBox)
{
    QStringList listItems;
    for (int i = 0; i < pBox->count(); ++i)
        listItems.append(pBox->itemText(i));
    return listItems;
}

// Uses portName, the short name, so a remembered full path such as /dev/pts/77 is not in this list
// and the panel has to append it.
QStringList SystemPorts()
{
    QStringList listPorts;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        listPorts.append(info.portName());
    return listPorts;
}

// Switches the manager to CANBUS as a side effect, so it is called only where the panel is already
// in CAN mode. FindCanDevice is asked again on each pass of the loop; with two adapters the result
// is Can0, Can1.
QStringList CanPorts()
{
    QStringList listPorts;
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    pManager->SetCommMode("CANBUS");
    for (int i = 0; i < pManager->FindCanDevice(); ++i)
        listPorts.append(QString("Can%1").arg(i));
    return listPorts;
}

// Name of the first address table entry, which after loading a model is that model's FILE name,
// for example "a.xml"; empty when no table is loaded.
QString LoadedFile()
{
    QList<STU_XML_ITEM> listAddr;
    ServoDataCtl::GetInstance()->GetAddrTable(listAddr);
    return listAddr.isEmpty() ? QString() : listAddr.first().strName;
}

// Empty strings and a zero speed stand for nothing remembered; the fifth field is always false
// here.
STU_SERVO_COMM Remembered(
    const QString& strModel, const QString& strType, const QString& strPort, int nBaud)
{
    return STU_SERVO_COMM { strModel, strType, strPort, nBaud, false };
}

} // namespace

class TstDeviceWidget : public QObject
{
    Q_OBJECT
private:
    // Created in init and deleted in cleanup, so each test's directory and the config folder
    // inside it vanish; null between tests.
    QTemporaryDir* m_pWorkDir = nullptr;
    // Restored in cleanup before the temporary directory is deleted, so the process is not left
    // inside a removed folder.
    QString m_strStartDir;

    // findChild gives null for an unknown name, so a renamed widget makes the caller crash rather
    // than fail.
    static QComboBox* Box(DeviceWidget& panel, const char* szName)
    {
        return panel.findChild<QComboBox*>(szName);
    }
    static QPushButton* Switch(DeviceWidget& panel)
    {
        return panel.findChild<QPushButton*>("pushBtn_DeviceSwitch");
    }
    // Reads "OnLine" or "OffLine" in these tests.
    static QString Line(DeviceWidget& panel)
    {
        return panel.findChild<QLabel*>("label_Line")->text();
    }

private slots:
    void initTestCase()
    {
        // Clearing the folder first leaves exactly a.xml and b.xml, which lets fillsLists compare
        // the model list exactly: TST-A then TST-B.
        const QString strFolder = QCoreApplication::applicationDirPath() + "/servodata";
        QDir(strFolder).removeRecursively();
        QVERIFY(QDir().mkpath(strFolder));
        for (const auto& file :
            { qMakePair(QString("a.xml"), kModelA), qMakePair(QString("b.xml"), kModelB) }) {
            QFile out(strFolder + "/" + file.first);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.second);
        }
        // Taken once, after the files are written and before any test changes directory.
        m_strStartDir = QDir::currentPath();
    }
    // Every test runs in a fresh working directory without a sysConfig.ini: the
    // panel saves to the user's configuration folder, a fresh one too.
    void init()
    {
        m_pWorkDir = new QTemporaryDir;
        QVERIFY(QDir::setCurrent(m_pWorkDir->path()));
        // ServoSettingsFile resolves under this folder, as connectAndDisconnect checks against
        // config/talvortool/sysConfig.ini.
        qputenv("XDG_CONFIG_HOME", m_pWorkDir->filePath("config").toLocal8Bit());
    }
    void cleanup()
    {
        // Closing the singleton's link here keeps a connection from one test out of the next; the
        // short wait lets pending events run before the directory goes.
        ServoManageCtl::GetInstance()->CloseServo();
        QTest::qWait(50);
        QDir::setCurrent(m_strStartDir);
        delete m_pWorkDir;
        m_pWorkDir = nullptr;
    }

    void windowLooks()
    {
        DeviceWidget panel(Remembered("", "", "", 0));
        QCOMPARE(panel.windowTitle(), QString("设备连接"));
        // Minimum equal to maximum means the panel cannot be resized.
        QCOMPARE(panel.size(), QSize(388, 420));
        QCOMPARE(panel.minimumSize(), panel.maximumSize());
        QVERIFY(!(panel.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!panel.testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(Line(panel), QString("OffLine"));
        QCOMPARE(Switch(panel)->text(), QString("连接"));
        QCOMPARE(Switch(panel)->size(), QSize(120, 40));
    }

    void fillsLists()
    {
        DeviceWidget panel(Remembered("", "", "", 0));
        QCOMPARE(Items(Box(panel, "comBox_Model")), QStringList({ "TST-A", "TST-B" }));
        QCOMPARE(Items(Box(panel, "comBox_Type")), QStringList({ "MODBUS", "CANBUS" }));
        QCOMPARE(Items(Box(panel, "comBox_Baud")), DeviceWidget::SerialSpeeds());
        // Index -1 means no speed is selected, because the remembered speed is 0.
        QCOMPARE(Box(panel, "comBox_Baud")->currentIndex(), -1); // no remembered speed
        QCOMPARE(Items(Box(panel, "comBox_Port")), SystemPorts());
        // With no remembered model the first model and its first link type are chosen, which puts
        // the manager in MODBUS mode.
        QCOMPARE(ServoManageCtl::GetInstance()->GetCommMode(), int(COMM_MODBUS));

        // A CAN-only model: one link type, the CAN speeds ending at 1000K, adapters as ports.
        Box(panel, "comBox_Model")->setCurrentIndex(1);
        QCOMPARE(Items(Box(panel, "comBox_Type")), QStringList({ "CANBUS" }));
        QCOMPARE(ServoManageCtl::GetInstance()->GetCommMode(), int(COMM_CANBUS));
        QCOMPARE(Items(Box(panel, "comBox_Baud")), DeviceWidget::CanSpeeds());
        // 17 CAN speeds, with 83.3K listed directly before 80K.
        QCOMPARE(DeviceWidget::CanSpeeds().size(), 17);
        QCOMPARE(DeviceWidget::CanSpeeds().indexOf("83.3K bps") + 1,
            DeviceWidget::CanSpeeds().indexOf("80K bps"));
        // Switching to CAN with no remembered speed selects 1000K.
        QCOMPARE(Box(panel, "comBox_Baud")->currentText(), QString("1000K bps"));
        QCOMPARE(Items(Box(panel, "comBox_Port")), CanPorts());

        // And back: both link types again, serial ports and speeds.
        Box(panel, "comBox_Model")->setCurrentIndex(0);
        QCOMPARE(Items(Box(panel, "comBox_Type")), QStringList({ "MODBUS", "CANBUS" }));
        QCOMPARE(Items(Box(panel, "comBox_Baud")), DeviceWidget::SerialSpeeds());
        QCOMPARE(Items(Box(panel, "comBox_Port")), SystemPorts());
    }

    void restoresRemembered_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("shownModel");
        QTest::addColumn<QString>("shownType");
        QTest::addColumn<QString>("shownBaud");

        // Rows cover exact restore, lowercase names matched to listed ones, the CAN speed 33 shown
        // as "33.3K bps", the CAN type of a model that also offers MODBUS, and an unknown model
        // falling back to the first model with no speed chosen, since 1 is not a listed speed.
        QTest::newRow("serial") << "TST-A"
                                << "MODBUS"
                                << "/dev/pts/77" << 19200 << "TST-A"
                                << "MODBUS"
                                << "19200";
        QTest::newRow("case ignored") << "tst-a"
                                      << "modbus"
                                      << "/dev/pts/77" << 115200 << "TST-A"
                                      << "MODBUS"
                                      << "115200";
        QTest::newRow("CAN at 33.3K") << "TST-B"
                                      << "CANBUS"
                                      << "Can0" << 33 << "TST-B"
                                      << "CANBUS"
                                      << "33.3K bps";
        QTest::newRow("CAN type of a two-type model") << "TST-A"
                                                      << "CANBUS"
                                                      << "Can0" << 500 << "TST-A"
                                                      << "CANBUS"
                                                      << "500K bps";
        QTest::newRow("unknown model: first one") << "TST-X"
                                                  << "MODBUS"
                                                  << "/dev/pts/77" << 1 << "TST-A"
                                                  << "MODBUS"
                                                  << "";
    }
    void restoresRemembered()
    {
        QFETCH(QString, model);
        QFETCH(QString, type);
        QFETCH(QString, port);
        QFETCH(int, baud);
        QFETCH(QString, shownModel);
        QFETCH(QString, shownType);
        QFETCH(QString, shownBaud);

        DeviceWidget panel(Remembered(model, type, port, baud));
        QCOMPARE(Box(panel, "comBox_Model")->currentText(), shownModel);
        QCOMPARE(Box(panel, "comBox_Type")->currentText(), shownType);
        QCOMPARE(Box(panel, "comBox_Baud")->currentText(), shownBaud);
        QCOMPARE(ServoManageCtl::GetInstance()->GetCommMode(),
            shownType == "CANBUS" ? int(COMM_CANBUS) : int(COMM_MODBUS));
        // The remembered port is appended after the system ports, not sorted into them.
        if (shownType == "MODBUS") {
            // A remembered port the system does not list is still offered, and chosen.
            QCOMPARE(Items(Box(panel, "comBox_Port")), SystemPorts() + QStringList { port });
            QCOMPARE(Box(panel, "comBox_Port")->currentText(), port);
        } else {
            QCOMPARE(Items(Box(panel, "comBox_Port")), CanPorts());
        }
    }

    void speedFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("can");
        QTest::addColumn<int>("speed");
        // The fractional CAN speeds drop their decimals (33.3K gives 33, 66.6K gives 66); serial
        // text is read as the plain number.
        QTest::newRow("33.3K") << "33.3K bps" << true << 33;
        QTest::newRow("66.6K") << "66.6K bps" << true << 66;
        QTest::newRow("500K") << "500K bps" << true << 500;
        QTest::newRow("1000K") << "1000K bps" << true << 1000;
        QTest::newRow("serial") << "115200" << false << 115200;
    }
    void speedFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, can);
        QFETCH(int, speed);
        QCOMPARE(DeviceWidget::SpeedFromText(text, can), speed);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("message");
        QTest::newRow("model") << "comBox_Model"
                               << "请选择设备型号！";
        QTest::newRow("link type") << "comBox_Type"
                                   << "请选择通信方式！";
        QTest::newRow("port") << "comBox_Port"
                              << "请选择端口号！";
        QTest::newRow("speed") << "comBox_Baud"
                               << "请选择波特率！";
    }
    void refusals()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, message);
        // A real pseudo-terminal path makes the port valid, so the only missing choice is the box
        // the row empties.
        PtyPair pty;
        DeviceWidget panel(Remembered("TST-A", "MODBUS", pty.SlavePath(), 19200));
        QSignalSpy spyState(&panel, &DeviceWidget::sigServoState);
        // Index -1 leaves that one box without a selection.
        panel.findChild<QComboBox*>(emptied)->setCurrentIndex(-1);
        // Created before the click so that it can record the message box the click raises.
        ModalBoxCloser box;
        Switch(panel)->click();
        QCOMPARE(box.Shown(), 1);
        QCOMPARE(box.Title(), QString("提示"));
        QCOMPARE(box.Text(), message);
        QVERIFY(!ServoManageCtl::GetInstance()->IsServoOpen());
        QCOMPARE(spyState.count(), 0);
        // A refused connect writes no settings file.
        QVERIFY(!QFile::exists(ServoSettingsFile()));
    }

    // The box gives the fixed text, then the reason in the port's (or the
    // adapter's) own words.
    void failedOpenWritesNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("reason");
        QTest::newRow("serial port missing") << "MODBUS"
                                             << "/dev/no-such-tty"
                                             << "No such file or directory";
        QTest::newRow("CAN adapter refuses") << "CANBUS"
                                             << "Can0"
                                             << "fake adapter 0 refused";
    }
    void failedOpenWritesNothing()
    {
        QFETCH(QString, type);
        QFETCH(QString, port);
        QFETCH(QString, reason);
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        if (type == "CANBUS") {
            // One listed serial number but a refused open; SetAdapter takes ownership through the
            // unique_ptr.
            auto pOwned = std::make_unique<CanAdapterFake>();
            pOwned->listSerials = { QByteArray("TV-CAN-0001") };
            pOwned->bOpenResult = false;
            pManager->CanLink()->SetAdapter(std::move(pOwned));
        }
        DeviceWidget panel(Remembered(
            type == "CANBUS" ? "TST-B" : "TST-A", type, port, type == "CANBUS" ? 500 : 9600));
        QSignalSpy spyInfo(&panel, &DeviceWidget::sigServoManageInfo);
        ModalBoxCloser box;
        Switch(panel)->click();
        // Reset before the checks, because a failing QCOMPARE returns early and would leave CAN
        // mode set for later tests.
        pManager->SetCommMode("MODBUS");
        QCOMPARE(
            box.Text(), QStringLiteral("串口设备:%1 打开失败！\n打开失败：%2").arg(port, reason));
        QCOMPARE(spyInfo.count(), 0);
        QCOMPARE(Line(panel), QString("OffLine"));
        QVERIFY(!QFile::exists(ServoSettingsFile()));
    }

    void connectAndDisconnect()
    {
        PtyPair pty;
        QVERIFY(pty.IsValid());
        DrivePeer peer(pty);
        // Loading TST-B's table first makes the check below prove that the connect itself loaded
        // a.xml for TST-A.
        ServoDataCtl::GetInstance()->SelectModel(1); // TST-B until the connect
        DeviceWidget panel(Remembered("TST-A", "MODBUS", pty.SlavePath(), 19200));
        QSignalSpy spyInfo(&panel, &DeviceWidget::sigServoManageInfo);
        QSignalSpy spyState(&panel, &DeviceWidget::sigServoState);
        // The store already holds the new model when the main window hears of it.
        QString strLoadedAtInfo;
        // Runs while the signal is emitted, recording what the store holds at that moment.
        connect(&panel, &DeviceWidget::sigServoManageInfo, this,
            [&] { strLoadedAtInfo = LoadedFile(); });

        Switch(panel)->click();
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        QVERIFY(pManager->IsServoOpen());
        // The master side of the pair reports the speed the panel set on the slave: 19200 here.
        termios tio {};
        tcgetattr(pty.MasterFd(), &tio);
        QCOMPARE(cfgetospeed(&tio), speed_t(B19200));
        QCOMPARE(Line(panel), QString("OnLine"));
        QCOMPARE(Switch(panel)->text(), QString("断开"));
        QCOMPARE(strLoadedAtInfo, QString("a.xml"));
        QCOMPARE(spyInfo.count(), 1);
        const auto stuInfo = spyInfo.at(0).at(0).value<STU_SERVO_COMM>();
        QCOMPARE(stuInfo.strDevModel, QString("TST-A"));
        QCOMPARE(stuInfo.strDevType, QString("MODBUS"));
        QCOMPARE(stuInfo.strDevPort, pty.SlavePath());
        QCOMPARE(stuInfo.nDevBaud, 19200);
        QCOMPARE(spyState.count(), 1);
        QCOMPARE(spyState.at(0).at(0).toBool(), true);

        // The settings file sits under the XDG_CONFIG_HOME that init set.
        QCOMPARE(ServoSettingsFile(), m_pWorkDir->filePath("config/talvortool/sysConfig.ini"));
        QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        settings.setIniCodec("UTF-8");
#endif
        // Exactly these seven keys, in sorted order; nothing else is written.
        QCOMPARE(settings.allKeys(),
            QStringList({ "ServoInfo/DevAddr", "ServoInfo/DevBaud", "ServoInfo/DevModel",
                "ServoInfo/DevParity", "ServoInfo/DevPort", "ServoInfo/DevStopBits",
                "ServoInfo/DevType" }));
        QCOMPARE(settings.value("ServoInfo/DevModel").toString(), QString("TST-A"));
        QCOMPARE(settings.value("ServoInfo/DevType").toString(), QString("MODBUS"));
        QCOMPARE(settings.value("ServoInfo/DevPort").toString(), pty.SlavePath());
        QCOMPARE(settings.value("ServoInfo/DevBaud").toInt(), 19200);

        // The main window's disconnect only changes the button.
        panel.slot_ConnectState(true);
        QCOMPARE(Switch(panel)->text(), QString("连接"));
        panel.slot_ConnectState(false);
        QCOMPARE(Switch(panel)->text(), QString("断开"));
        QCOMPARE(Line(panel), QString("OnLine"));

        // Looking at another link type while connected: the button still closes the open link.
        Box(panel, "comBox_Type")->setCurrentIndex(1);
        QCOMPARE(pManager->GetCommMode(), int(COMM_MODBUS));
        Switch(panel)->click();
        QVERIFY(!pManager->IsServoOpen());
        QCOMPARE(Line(panel), QString("OffLine"));
        QCOMPARE(Switch(panel)->text(), QString("连接"));
        // The second state signal reports false for the disconnect.
        QCOMPARE(spyState.count(), 2);
        QCOMPARE(spyState.at(1).at(0).toBool(), false);
    }

    // A port with nothing behind it is not a connection: the panel asks the
    // alarm register, and without an answer closes the port, says so and
    // remembers nothing.
    void noDriveBehindThePort()
    {
        // No DrivePeer is attached, so nothing answers on the master side.
        PtyPair pty;
        QVERIFY(pty.IsValid());
        DeviceWidget panel(Remembered("TST-A", "MODBUS", pty.SlavePath(), 115200));
        QSignalSpy spyInfo(&panel, &DeviceWidget::sigServoManageInfo);
        ModalBoxCloser box;
        Switch(panel)->click();
        QVERIFY(box.Text().startsWith("端口已打开，但驱动器无应答"));
        QVERIFY(box.Text().contains(pty.SlavePath()));
        QVERIFY(!ServoManageCtl::GetInstance()->IsServoOpen());
        QCOMPARE(Line(panel), QString("OffLine"));
        QCOMPARE(spyInfo.count(), 0);
        QVERIFY(!QFile::exists(ServoSettingsFile()));
        // The probe was a read of the alarm register.
        QCOMPARE(pty.ReadExactly(8, 1000), BuildModbusFrame(3, "3000", 1));
    }

    void connectOverCan()
    {
        auto pOwned = std::make_unique<CanAdapterFake>();
        CanAdapterFake* pFake = pOwned.get();
        // Serials padded with NUL bytes to 20 bytes; the panel still lists them as Can0 and Can1.
        pFake->listSerials = { QByteArray("TV-CAN-0001").leftJustified(20, '\0'),
            QByteArray("TV-CAN-0002").leftJustified(20, '\0') };
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        pManager->CanLink()->SetAdapter(std::move(pOwned));

        DeviceWidget panel(Remembered("", "", "", 0));
        Box(panel, "comBox_Model")->setCurrentIndex(1); // TST-B, CAN only
        QCOMPARE(Items(Box(panel, "comBox_Port")), QStringList({ "Can0", "Can1" }));
        Box(panel, "comBox_Port")->setCurrentIndex(1);
        Box(panel, "comBox_Baud")->setCurrentText("33.3K bps");
        QSignalSpy spyInfo(&panel, &DeviceWidget::sigServoManageInfo);
        Switch(panel)->click();
        QVERIFY(pManager->IsServoOpen());
        // Port Can1 becomes adapter index 1.
        QCOMPARE(pFake->nLastDevIndex, quint32(1));
        // The timing bytes sent to the adapter convert back to the chosen 33.3K, stored as 33.
        QCOMPARE(CanTimingToRate(pFake->stuLastInit.nTiming0, pFake->stuLastInit.nTiming1), 33);
        QCOMPARE(spyInfo.count(), 1);
        QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
        QCOMPARE(settings.value("ServoInfo/DevModel").toString(), QString("TST-B"));
        QCOMPARE(settings.value("ServoInfo/DevType").toString(), QString("CANBUS"));
        QCOMPARE(settings.value("ServoInfo/DevPort").toString(), QString("Can1"));
        QCOMPARE(settings.value("ServoInfo/DevBaud").toInt(), 33);

        Switch(panel)->click();
        QVERIFY(!pManager->IsServoOpen());
        QVERIFY(!pFake->IsOpen());
        // Later tests expect MODBUS mode again.
        pManager->SetCommMode("MODBUS");
    }

    // A link opened before the panel exists makes the panel start online with the disconnect
    // label.
    void opensOnlineWhenLinkIsOpen()
    {
        PtyPair pty;
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        pManager->SetCommMode("MODBUS");
        QVERIFY(pManager->OpenServo(pty.SlavePath(), 115200, 0));
        DeviceWidget panel(Remembered("TST-A", "MODBUS", pty.SlavePath(), 115200));
        QCOMPARE(Line(panel), QString("OnLine"));
        QCOMPARE(Switch(panel)->text(), QString("断开"));
    }
};

QTEST_MAIN(TstDeviceWidget)
#include "tst_devicewidget.moc"
