/*
 * Exercises the firmware update window against a pseudo-terminal that plays the drive, and in one
 * test against the real simulator. Each test loads a small model into the ServoDataCtl singleton,
 * builds a fresh UpdateWidget and opens its port on the slave end. It then reads or writes the
 * master end to answer the boot-loader switch and the YMODEM transfer. Message boxes are caught by
 * a ModalBoxCloser, and the tests compare its Seen() list. Because the window does its I/O on the
 * GUI thread, waits either spin the event loop or, for the switch, run in a peer thread.
 * initTestCase changes the working directory, so settings files the window reads stay in the
 * temporary folder.
 */
#include "bootloader.h"
#include "modalboxcloser.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servoupdatewidget.h"
#include "simprocess.h"
#include "ymodemblock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <termios.h>
#include <thread>

// The firmware update window: its port, the boot-loader switch, the transfer
// and the messages it ends with.

namespace {

// C asks the sender for a block, ACK confirms one, and five CAN bytes are what a cancelled
// transfer must send.
const QByteArray C(1, char(YMODEM_C));
const QByteArray ACK(1, char(YMODEM_ACK));
const QByteArray CANCEL(5, char(YMODEM_CAN));

// The window with the file dialog replaced by a preset answer.
class UpdateWidget : public ServoUpdateWidget
{
public:
    // An empty string acts as a cancelled dialog.
    QString strChosen;

protected:
    // Returns the preset answer instead of showing a dialog.
    QString GetOpenFileName() override { return strChosen; }
};

// Unlike PtyPair::ReadExactly, this waits with QTest::qWait, so the window, which runs in this
// thread, can keep sending while the test polls. Returns on reaching nBytes or after nWaitMs,
// possibly with more bytes than asked.
QByteArray ReadWithLoop(PtyPair& pty, int nBytes, int nWaitMs = 2000)
{
    QByteArray baOut;
    QElapsedTimer timer;
    timer.start();
    while (baOut.size() < nBytes && timer.elapsed() < nWaitMs) {
        QTest::qWait(5);
        baOut.append(pty.Read(0));
    }
    return baOut;
}

} // namespace

class TstServoUpdateWidget : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_strFirmware;

    void LoadModel(const QString& strSections)
    {
        // The same file is overwritten on each call, and each load replaces the model held by the
        // singleton.
        const QString strPath = m_dir.filePath("model.xml");
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A minimal model: a name, MODBUS mode and an empty ALARM section, plus the given
        // sections, such as an IAP section with its ToBootloader entry.
        file.write(QString("<SERV name=\"T\" commode=\"MODBUS\"><ALARM/>%1</SERV>")
                       .arg(strSections)
                       .toUtf8());
        file.close();
        // LoadFile returns 0 on success.
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(strPath), 0);
    }

    // A window with its port open on the pseudo-terminal and the firmware chosen.
    void OpenPort(UpdateWidget& page, PtyPair& pty, const QString& strFile)
    {
        auto* pPort = page.findChild<QComboBox*>("comPort");
        // The system does not list the pseudo-terminal, so its slave path is added and then
        // selected.
        pPort->addItem(pty.SlavePath());
        pPort->setCurrentText(pty.SlavePath());
        page.findChild<QPushButton*>("comButton")->click();
        QCOMPARE(page.findChild<QPushButton*>("comButton")->text(), QString("关闭串口"));
        // Set before the browse click so that the override returns this file.
        page.strChosen = strFile;
        page.findChild<QPushButton*>("transmitBrowse")->click();
        QVERIFY(page.findChild<QPushButton*>("transmitButton")->isEnabled());
    }

    // Presses send with the box ticked; a peer thread answers the switch request.
    QByteArray SendWithSwitch(UpdateWidget& page, PtyPair& pty)
    {
        page.findChild<QCheckBox*>("checkBox")->setChecked(true);
        QByteArray baRequest;
        // The main thread is busy inside click(), so the drive's side runs in a thread of its own.
        // It waits up to 4 s for the 8-byte request; the bootloaderRequestBytes rows all have this
        // length.
        std::thread peer([&] {
            baRequest = pty.ReadExactly(8, 4000);
            pty.Write(baRequest); // a drive echoes a register write
        });
        page.findChild<QPushButton*>("transmitButton")->click();
        // Joined before baRequest is read, since the thread writes it by reference.
        peer.join();
        // The answer is awaited without blocking: the transfer starts once it is in.
        auto* pSend = page.findChild<QPushButton*>("transmitButton");
        // Only warns; the callers' own comparisons decide whether the test fails.
        if (!QTest::qWaitFor([&] { return pSend->text() == QString("取消"); }, 2000))
            qWarning("the transfer did not start");
        return baRequest;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // sysConfig.ini of this test only.
        QVERIFY(QDir::setCurrent(m_dir.path()));
        m_strFirmware = m_dir.filePath("fw.bin");
        QFile file(m_strFirmware);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1500 bytes make one 1024-byte block plus 476 bytes, so the transfer sends two 1K data
        // blocks.
        file.write(QByteArray(1500, 'f'));
    }

    void initialState()
    {
        LoadModel("");
        UpdateWidget page;
        QCOMPARE(page.windowTitle(), QString("固件更新"));
        QCOMPARE(page.windowModality(), Qt::ApplicationModal);
        QVERIFY(page.testAttribute(Qt::WA_DeleteOnClose));
        auto* pBaud = page.findChild<QComboBox*>("comBaudRate");
        QCOMPARE(pBaud->count(), 8);
        QCOMPARE(pBaud->currentText(), QString("115200"));
        QCOMPARE(page.findChild<QPushButton*>("comButton")->text(), QString("打开"));
        QVERIFY(!page.findChild<QPushButton*>("transmitBrowse")->isEnabled());
        QVERIFY(!page.findChild<QPushButton*>("transmitButton")->isEnabled());
        QVERIFY(!page.findChild<QCheckBox*>("checkBox")->isChecked());
        QVERIFY(page.findChild<QComboBox*>("comPort")->isEditable());
        QCOMPARE(page.findChild<QPushButton*>("comRefresh")->text(), QString("刷新"));
        QVERIFY(page.findChild<QLineEdit*>("transmitPath")->isReadOnly());
        QCOMPARE(page.findChild<QProgressBar*>("transmitProgress")->value(), 0);
    }

    void portCannotOpen()
    {
        LoadModel("");
        UpdateWidget page;
        ModalBoxCloser closer;
        auto* pPort = page.findChild<QComboBox*>("comPort");
        // The path does not exist, so the open must fail.
        pPort->addItem(m_dir.filePath("no-such-tty"));
        pPort->setCurrentIndex(pPort->count() - 1);
        page.findChild<QPushButton*>("comButton")->click();
        QCOMPARE(closer.Seen(), QStringList { "串口打开失败|请检查串口是否已被占用！|关闭" });
        QVERIFY(!closer.listDetails.first().isEmpty()); // the port's own reason
        QVERIFY(pPort->isEnabled());
        QVERIFY(!page.findChild<QPushButton*>("transmitBrowse")->isEnabled());
    }

    void portOpenCloseAndFileDialog()
    {
        LoadModel("");
        PtyPair pty;
        UpdateWidget page;
        auto* pPortButton = page.findChild<QPushButton*>("comButton");
        auto* pBrowse = page.findChild<QPushButton*>("transmitBrowse");
        auto* pSend = page.findChild<QPushButton*>("transmitButton");
        auto* pPath = page.findChild<QLineEdit*>("transmitPath");
        OpenPort(page, pty, m_strFirmware);
        QCOMPARE(pPath->text(), m_strFirmware);
        // The port and baud rate are locked while the port is open.
        QVERIFY(!page.findChild<QComboBox*>("comPort")->isEnabled());
        QVERIFY(!page.findChild<QComboBox*>("comBaudRate")->isEnabled());

        // Cancelling the dialog empties the path and disables sending.
        page.strChosen.clear();
        pBrowse->click();
        QCOMPARE(pPath->text(), QString());
        QVERIFY(!pSend->isEnabled());

        pPortButton->click();
        QCOMPARE(pPortButton->text(), QString("打开串口"));
        QVERIFY(!pBrowse->isEnabled());
        QVERIFY(page.findChild<QComboBox*>("comPort")->isEnabled());
    }

    // The switch request, byte by byte with its CRC, for the chosen station.
    void bootloaderRequestBytes_data()
    {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("station");
        QTest::addColumn<QByteArray>("request");
        // Each row changes only the station, or the register address and value. 247 is the highest
        // Modbus station.
        QTest::newRow("station 1") << "2000"
                                   << "1" << 1 << QByteArray::fromHex("01062000000143ca");
        QTest::newRow("station 3") << "2000"
                                   << "1" << 3 << QByteArray::fromHex("0306200000014228");
        QTest::newRow("station 247") << "2000"
                                     << "1" << 247 << QByteArray::fromHex("f70620000001575c");
        QTest::newRow("station 10, other entry")
            << "ABCD"
            << "1234" << 10 << QByteArray::fromHex("0a06abcd1234341d");
    }
    void bootloaderRequestBytes()
    {
        QFETCH(QString, addr);
        QFETCH(QString, value);
        QFETCH(int, station);
        QFETCH(QByteArray, request);
        // Hex with spaces makes a failed comparison print readable bytes.
        QCOMPARE(BootloaderRequest(addr, value, station).toHex(' '), request.toHex(' '));
    }

    // The page's switch goes to the station and at the framing chosen for the link.
    void switchGoesToTheChosenStation()
    {
        LoadModel("<IAP><ADDR id=\"ToBootloader\" addr=\"2000H\" val=\"1H\"/></IAP>");
        STU_SERIAL_LINE stuLine;
        // Station 3 with odd parity and two stop bits. The guard restores the default line even
        // when a QCOMPARE returns early, so later tests talk to station 1 with default framing.
        stuLine.nStation = 3;
        stuLine.nParity = PARITY_ODD;
        stuLine.nStopBits = 2;
        ServoManageCtl::GetInstance()->SetSerialLine(stuLine);
        const auto restore
            = qScopeGuard([] { ServoManageCtl::GetInstance()->SetSerialLine(STU_SERIAL_LINE()); });
        PtyPair pty;
        UpdateWidget page;
        ModalBoxCloser closer;
        OpenPort(page, pty, m_strFirmware);
        termios tio {};
        QCOMPARE(tcgetattr(pty.MasterFd(), &tio), 0);
        // The page's framing is read back through the master end; both bits must be set.
        QCOMPARE(tio.c_cflag & (PARODD | CSTOPB), tcflag_t(PARODD | CSTOPB));
        QCOMPARE(SendWithSwitch(page, pty).toHex(' '),
            QByteArray::fromHex("0306200000014228").toHex(' '));
        // The second click cancels the transfer, so it ends before the page is destroyed.
        page.findChild<QPushButton*>("transmitButton")->click(); // cancel the transfer
    }

    // The bundled model's boot-loader entry gives the request the drive expects.
    void switchRequestAndTransfer()
    {
        // The compiled-in fallback is used when the environment variable is unset.
        const QString strModel = qEnvironmentVariable("SERVO_SOURCE_DIR", SERVO_SOURCE_FALLBACK)
            + "/servodata/TV-S200.xml";
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(strModel), 0);
        PtyPair pty;
        UpdateWidget page;
        ModalBoxCloser closer;
        OpenPort(page, pty, m_strFirmware);
        const QByteArray baRequest = SendWithSwitch(page, pty);
        QCOMPARE(baRequest,
            QByteArray::fromHex("0106200000"
                                "0143ca"));
        // No box is shown, so the switch was accepted.
        QVERIFY(closer.Seen().isEmpty());

        auto* pSend = page.findChild<QPushButton*>("transmitButton");
        QCOMPARE(pSend->text(), QString("取消"));
        QVERIFY(!page.findChild<QPushButton*>("comButton")->isEnabled());
        QVERIFY(!page.findChild<QPushButton*>("transmitBrowse")->isEnabled());

        // The C asks for block 0: 133 bytes, made of 3 header bytes, 128 data bytes and a 2-byte
        // CRC. Its data starts with "fw.bin", a NUL, "1500" and a NUL, hence mid(3, 12).
        pty.Write(C);
        QCOMPARE(ReadWithLoop(pty, 133).mid(3, 12),
            QByteArray("fw.bin\0"
                       "1500\0",
                12));
        // ACK for block 0 plus C for the data, which comes in 1029-byte blocks: 3 + 1024 + 2.
        pty.Write(ACK + C);
        QCOMPARE(ReadWithLoop(pty, 1029).size(), 1029);
        pty.Write(ACK);
        QCOMPARE(ReadWithLoop(pty, 1029).size(), 1029);
        // After the second of the two data blocks the progress reaches 100.
        QCOMPARE(page.findChild<QProgressBar*>("transmitProgress")->value(), 100);
        pty.Write(ACK);
        // Acknowledging the last block brings EOT.
        QCOMPARE(ReadWithLoop(pty, 1), QByteArray(1, char(YMODEM_EOT)));
        pty.Write(ACK + C);
        // The batch ends with an empty block 0 whose data is all zeros.
        QCOMPARE(ReadWithLoop(pty, 133), BuildYmodemBlock(0, QByteArray(128, '\0')));
        pty.Write(ACK);
        // The success box appears asynchronously after the final ACK, so the test polls for it.
        QVERIFY(QTest::qWaitFor([&] { return !closer.Seen().isEmpty(); }, 2000));
        QCOMPARE(closer.Seen(), QStringList { "成功|文件发送成功！|关闭" });
        QCOMPARE(pSend->text(), QString("发送"));
        QVERIFY(page.findChild<QPushButton*>("comButton")->isEnabled());
        QVERIFY(page.findChild<QPushButton*>("transmitBrowse")->isEnabled());
    }

    void cancelDuringTransfer()
    {
        // ToBootloader is found by its id even behind another entry, and the lowercase h suffix is
        // accepted. The request equals the station 1 row.
        LoadModel("<IAP><ADDR id=\"Other\" addr=\"1111H\" val=\"9\"/>"
                  "<ADDR id=\"ToBootloader\" addr=\"2000h\" val=\"1H\"/></IAP>");
        PtyPair pty;
        UpdateWidget page;
        ModalBoxCloser closer;
        OpenPort(page, pty, m_strFirmware);
        QCOMPARE(SendWithSwitch(page, pty), QByteArray::fromHex("01062000000143ca"));
        pty.Write(C);
        QCOMPARE(ReadWithLoop(pty, 133).size(), 133);

        auto* pSend = page.findChild<QPushButton*>("transmitButton");
        // Clicked while block 0 is still unacknowledged.
        pSend->click();
        // The five CAN bytes must arrive within 500 ms.
        QCOMPARE(ReadWithLoop(pty, 5, 500), CANCEL);
        QVERIFY(QTest::qWaitFor([&] { return !closer.Seen().isEmpty(); }, 2000));
        QCOMPARE(closer.Seen(), QStringList { "失败|文件发送失败！|关闭" });
        QCOMPARE(closer.listDetails, QStringList { "发送已取消" });
        QCOMPARE(pSend->text(), QString("发送"));
        QVERIFY(page.findChild<QPushButton*>("comButton")->isEnabled());
        // The page port is closed although its button still offers closing.
        QCOMPARE(page.findChild<QPushButton*>("comButton")->text(), QString("关闭串口"));
    }

    // The 5 s given to the drive leave the interface running; only the page's
    // buttons wait.
    void silentDriveWithBoxUnticked()
    {
        LoadModel("<IAP><ADDR id=\"ToBootloader\" addr=\"2000H\" val=\"1H\"/></IAP>");
        PtyPair pty;
        UpdateWidget page;
        ModalBoxCloser closer;
        OpenPort(page, pty, m_strFirmware);
        auto* pSend = page.findChild<QPushButton*>("transmitButton");
        auto* pPortButton = page.findChild<QPushButton*>("comButton");
        auto* pBrowse = page.findChild<QPushButton*>("transmitBrowse");
        // A 50 ms ticker measures whether the event loop keeps running. About 50 ticks fit in 2.5
        // s, so the floor is 30; about 100 fit in the full 5 s, so the floor is 80.
        int nTicks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++nTicks; });
        ticker.start(50);

        QElapsedTimer timer;
        timer.start();
        pSend->click();
        // The click must return quickly instead of blocking for the drive's answer.
        QVERIFY(timer.elapsed() < 500);
        QVERIFY(!pSend->isEnabled() && !pPortButton->isEnabled() && !pBrowse->isEnabled());
        pSend->click(); // disabled: no second switch
        // This is halfway through the drive's 5 s, so no box is expected yet.
        QTest::qWait(2500);
        QVERIFY2(nTicks >= 30, qPrintable(QString::number(nTicks)));
        QVERIFY(closer.Seen().isEmpty());

        QVERIFY(QTest::qWaitFor([&] { return !closer.Seen().isEmpty(); }, 4000));
        // The box must not come much before 5 s; 4900 ms allows for timer slack.
        QVERIFY2(timer.elapsed() >= 4900,
            qPrintable(QString::number(timer.elapsed()) + closer.Seen().join(';')));
        QVERIFY2(nTicks >= 80, qPrintable(QString::number(nTicks)));
        QCOMPARE(closer.Seen(), QStringList { "失败|进入升级模式失败！|关闭" });
        QCOMPARE(closer.listDetails, QStringList { "驱动器 5 秒内没有应答" });
        // With the box unticked, no switch request reaches the drive.
        QCOMPARE(pty.Read(0), QByteArray());
        QCOMPARE(pSend->text(), QString("发送"));
        QVERIFY(pSend->isEnabled() && pPortButton->isEnabled() && pBrowse->isEnabled());
    }

    // A boot loader that is already running answers with its C: the transfer
    // starts on it, and bytes that were waiting before the switch do not count.
    void bootLoaderAlreadyRunning()
    {
        LoadModel("<IAP><ADDR id=\"ToBootloader\" addr=\"2000H\" val=\"1H\"/></IAP>");
        PtyPair pty;
        UpdateWidget page;
        ModalBoxCloser closer;
        OpenPort(page, pty, m_strFirmware);
        // These bytes are waiting before the send click. After 300 ms the button still shows send,
        // so they were not taken for the boot loader's answer.
        pty.Write("stale");
        QTest::qWait(100);
        auto* pSend = page.findChild<QPushButton*>("transmitButton");
        pSend->click();
        QTest::qWait(300);
        QCOMPARE(pSend->text(), QString("发送"));
        // The C alone starts the transfer, and the button stays enabled so that it can cancel.
        pty.Write(C);
        QVERIFY(QTest::qWaitFor([&] { return pSend->text() == QString("取消"); }, 1000));
        QVERIFY(pSend->isEnabled());
        QVERIFY(closer.Seen().isEmpty());
        // A further C brings block 0.
        pty.Write(C);
        QCOMPARE(ReadWithLoop(pty, 133).mid(3, 7), QByteArray("fw.bin\0", 7));
    }

    // The port the main window's link holds is refused, by any of its names:
    // both would talk to the drive at once.
    void portHeldByTheLinkIsRefused_data()
    {
        QTest::addColumn<bool>("viaLink");
        QTest::newRow("same name") << false;
        QTest::newRow("a link to it") << true;
    }
    void portHeldByTheLinkIsRefused()
    {
        QFETCH(bool, viaLink);
        LoadModel("<IAP><ADDR id=\"ToBootloader\" addr=\"2000H\" val=\"1H\"/></IAP>");
        PtyPair pty;
        QString strName = pty.SlavePath();
        if (viaLink) {
            // A symlink to the slave inside the temporary folder. Any link left by an earlier row
            // is removed first.
            strName = m_dir.filePath("ttyLinked");
            QFile::remove(strName);
            QVERIFY(QFile::link(pty.SlavePath(), strName));
        }
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        pManager->SetCommMode("MODBUS");
        // The main window's link opens the slave by its real path.
        QVERIFY(pManager->OpenServo(pty.SlavePath(), 115200, 0));

        UpdateWidget page;
        ModalBoxCloser closer;
        auto* pPort = page.findChild<QComboBox*>("comPort");
        auto* pPortButton = page.findChild<QPushButton*>("comButton");
        pPort->setEditText(strName);
        pPortButton->click();
        // The button keeps its first label, and the one box names the port exactly as typed.
        QCOMPARE(pPortButton->text(), QString("打开"));
        QVERIFY(pPort->isEnabled());
        QCOMPARE(closer.Seen().size(), 1);
        QVERIFY2(closer.Seen().first().startsWith("串口打开失败|")
                && closer.Seen().first().contains("请先断开连接")
                && closer.Seen().first().contains(strName),
            qPrintable(closer.Seen().first()));

        // Once the link has let go of the port the page may have it.
        pManager->CloseServo();
        // After CloseServo, the test waits 300 ms before retrying; the second open succeeds with
        // no further box.
        QTest::qWait(300);
        pPortButton->click();
        QCOMPARE(pPortButton->text(), QString("关闭串口"));
        QCOMPARE(closer.Seen().size(), 1);
    }

    // Ports the system does not list (an adapter with a name of its own, the
    // simulated drive) can be typed; the one remembered from the last serial
    // connection comes first; the refresh keeps what was typed.
    void portListRememberedFirstAndRefresh()
    {
        LoadModel("");
        auto fnRemember = [](const QString& strType, const QString& strPort) {
            // The relative sysConfig.ini lands in the temporary working folder set in
            // initTestCase.
            QSettings settings("sysConfig.ini", QSettings::IniFormat);
            settings.setValue("ServoInfo/DevType", strType);
            settings.setValue("ServoInfo/DevPort", strPort);
        };
        fnRemember("MODBUS", "/tmp/ttyServoSim");
        {
            UpdateWidget page;
            auto* pPort = page.findChild<QComboBox*>("comPort");
            // The remembered MODBUS port comes first and is selected, although the system does not
            // list it.
            QCOMPARE(pPort->itemText(0), QString("/tmp/ttyServoSim"));
            QCOMPARE(pPort->currentText(), QString("/tmp/ttyServoSim"));
            QCOMPARE(pPort->findText("/tmp/ttyServoSim"), 0); // listed once

            pPort->setEditText("ttyCustom0");
            fnRemember("MODBUS", "/tmp/ttyOther");
            // The refresh reads the settings again: the newly remembered port goes first, and the
            // typed text is kept.
            page.findChild<QPushButton*>("comRefresh")->click();
            QCOMPARE(pPort->itemText(0), QString("/tmp/ttyOther"));
            QCOMPARE(pPort->currentText(), QString("ttyCustom0"));
        }
        fnRemember("CANBUS", "Can0");
        UpdateWidget page;
        // A port remembered for a CANBUS link is not offered.
        QCOMPARE(page.findChild<QComboBox*>("comPort")->findText("Can0"), -1);
        // Removed so that later windows do not start with this port.
        QFile::remove("sysConfig.ini");
    }

    void missingBootloaderEntry_data()
    {
        QTest::addColumn<QString>("sections");
        QTest::newRow("no IAP section") << "";
        QTest::newRow("no ToBootloader entry")
            << "<IAP><ADDR id=\"Other\" addr=\"2000H\" val=\"1\"/></IAP>";
        QTest::newRow("no value") << "<IAP><ADDR id=\"ToBootloader\" addr=\"2000H\"/></IAP>";
    }
    void missingBootloaderEntry()
    {
        QFETCH(QString, sections);
        LoadModel(sections);
        PtyPair pty;
        UpdateWidget page;
        ModalBoxCloser closer;
        OpenPort(page, pty, m_strFirmware);
        page.findChild<QCheckBox*>("checkBox")->setChecked(true);
        page.findChild<QPushButton*>("transmitButton")->click();
        // Each click gives the same box, so a refusal leaves the page ready to try again.
        page.findChild<QPushButton*>("transmitButton")->click();
        QCOMPARE(closer.Seen(),
            QStringList({ "失败|请求升级指令为空！|关闭", "失败|请求升级指令为空！|关闭" }));
        // Nothing is written to the drive, even within 50 ms.
        QCOMPARE(pty.Read(50), QByteArray());
    }

    // A name that block 0 cannot carry is refused before the drive is touched.
    void nameTooLongForBlockZero()
    {
        LoadModel("<IAP><ADDR id=\"ToBootloader\" addr=\"2000H\" val=\"1H\"/></IAP>");
        // The name is 124 characters, which the 128-byte data of block 0 cannot hold along with
        // the size.
        const QString strFile = m_dir.filePath(QString(124, 'n'));
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1500, 'f')); // 124 + NUL + 4 digits + NUL = 130
        file.close();
        PtyPair pty;
        UpdateWidget page;
        ModalBoxCloser closer;
        OpenPort(page, pty, strFile);
        page.findChild<QCheckBox*>("checkBox")->setChecked(true);
        // The box comes at once, before any switch request. The later C gets no block, and the
        // button still offers sending.
        page.findChild<QPushButton*>("transmitButton")->click();
        QCOMPARE(closer.Seen().size(), 1);
        QVERIFY(closer.Seen().first().startsWith("失败|文件发送失败！|"));
        pty.Write(C);
        QTest::qWait(100);
        QCOMPARE(pty.Read(0), QByteArray());
        QCOMPARE(page.findChild<QPushButton*>("transmitButton")->text(), QString("发送"));
    }

    // The simulated drive switches to its boot loader through the ToBootloader
    // register of the bundled model and stores what it receives.
    void endToEndWithSimulatedDrive()
    {
        if (!QFileInfo::exists(SimProcess::Program()))
            QSKIP("servo-drive-sim is not built");
        SimProcess sim;
        QVERIFY2(sim.Start({ "--noise", "0", "--still" }), qPrintable(sim.Error()));
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()), 0);
        const QString strFile = m_dir.filePath("drive-fw.bin");
        // 200 KiB makes 200 blocks of 1024. The i / 1021 term shifts the byte pattern between
        // blocks, so the blocks are not copies of one another, and a misplaced block changes the
        // file.
        QByteArray baFirmware(200 * 1024, '\0');
        for (int i = 0; i < baFirmware.size(); ++i)
            baFirmware[i] = char((i * 13 + i / 1021) & 0xFF);
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(baFirmware);
        file.close();

        UpdateWidget page;
        ModalBoxCloser closer;
        auto* pPort = page.findChild<QComboBox*>("comPort");
        pPort->addItem(sim.PortPath());
        pPort->setCurrentText(sim.PortPath());
        page.findChild<QPushButton*>("comButton")->click();
        page.strChosen = strFile;
        page.findChild<QPushButton*>("transmitBrowse")->click();
        page.findChild<QCheckBox*>("checkBox")->setChecked(true);
        page.findChild<QPushButton*>("transmitButton")->click();
        // No box right after the click means the switch was not refused.
        QVERIFY2(closer.Seen().isEmpty(), qPrintable(closer.Seen().join(';')));
        // The whole transfer gets 20 s.
        QVERIFY(QTest::qWaitFor([&] { return !closer.Seen().isEmpty(); }, 20000));
        QCOMPARE(closer.Seen(), QStringList { "成功|文件发送成功！|关闭" });
        QCOMPARE(page.findChild<QProgressBar*>("transmitProgress")->value(), 100);

        QFile received(sim.FirmwareDir() + "/drive-fw.bin");
        // The stored file may appear after the success box, so it is polled for up to 2 s.
        QVERIFY(QTest::qWaitFor([&] { return received.exists(); }, 2000));
        QVERIFY(received.open(QIODevice::ReadOnly));
        const QByteArray baReceived = received.readAll();
        QCOMPARE(baReceived.size(), baFirmware.size());
        QVERIFY(baReceived == baFirmware);
    }

    void closeEmitsSignalAndDeletes()
    {
        LoadModel("");
        // With WA_DeleteOnClose the deletion is deferred. The QPointer turns null once it happens,
        // and QTRY_VERIFY spins the event loop until then.
        QPointer<UpdateWidget> pPage = new UpdateWidget;
        QSignalSpy spy(pPage.data(), &ServoUpdateWidget::signalClose);
        pPage->show();
        pPage->close();
        // Closing emits signalClose exactly once.
        QCOMPARE(spy.size(), 1);
        QTRY_VERIFY(pPage.isNull());
    }
};

// Widgets need a full application object, so this uses QTEST_MAIN rather than the GUI-less
// variant.
QTEST_MAIN(TstServoUpdateWidget)
#include "tst_servoupdatewidget.moc"
