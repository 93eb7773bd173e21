/*
 * Switches the interface language, through the main window's menu and directly through
 * LanguageCtl, and checks that open windows, pages built from a description file and texts made in
 * code all change at once. It also checks that Qt's own button texts follow and that the choice is
 * stored under Language/Current in sysConfig.ini. EnterWorkDir gives each test a fresh temporary
 * directory, which holds the built English catalogue under translations/ when asked. cleanup goes
 * back to Chinese and the starting directory, so a later test never starts in English. Settle must
 * run after each switch, because retranslation arrives as posted events.
 */
#include "../support/modalboxcloser.h"
#include "alarmdisplaywidget.h"
#include "devicedubegwidget.h"
#include "devicewidget.h"
#include "groupform.h"
#include "languagectl.h"
#include "mainwindow.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servoreply.h"
#include "servoupdatewidget.h"
#include "statusdisplaywidget.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The language menu: the interface switches at once, with Qt's own texts, and
// the choice is remembered for the next start.

namespace {

// Reads one key from the sysConfig.ini in the current directory and returns an empty string when
// the key is absent.
QString Ini(const QString& strKey)
{
    QSettings settings(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
    return settings.value(strKey).toString();
}

} // namespace

class TstLanguage : public QObject
{
    Q_OBJECT
private:
    QString m_strStartDir;
    QString m_strCatalogue;
    // Held by pointer so that each test can replace it; deleting it removes the previous
    // directory.
    QTemporaryDir* m_pWorkDir = nullptr;

    // A working directory of the test's own, with the built catalogue in
    // translations/ when bCatalogue is set.
    void EnterWorkDir(bool bCatalogue)
    {
        // Deleting the old directory before making the new one means a test never sees the
        // previous test's files.
        delete m_pWorkDir;
        m_pWorkDir = new QTemporaryDir;
        QVERIFY(QDir::setCurrent(m_pWorkDir->path()));
        // Settings of its own: a working directory that has a sysConfig.ini keeps them.
        QVERIFY(QFile(QStringLiteral("sysConfig.ini")).open(QIODevice::WriteOnly));
        if (bCatalogue) {
            QVERIFY(QDir().mkpath(QStringLiteral("translations")));
            // The built catalogue is copied to translations/servo_en.qm; without that copy,
            // choosing English fails, as missingCatalogueKeepsTheLanguage shows.
            QVERIFY(QFile::copy(m_strCatalogue, QStringLiteral("translations/servo_en.qm")));
        }
    }
    static void Settle()
    {
        // Qt posts the LanguageChange events to the windows.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // A throwaway button box takes its text from the translators currently installed, which shows
    // whether Qt's own catalogue switched too.
    static QString ButtonText(QDialogButtonBox::StandardButton button)
    {
        QDialogButtonBox box(button);
        return box.button(button)->text();
    }

private slots:
    void initTestCase()
    {
        m_strStartDir = QDir::currentPath();
        // The catalogue comes from the build tree named by SERVO_BINARY_DIR, and the test stops
        // here if it was not built.
        m_strCatalogue = qEnvironmentVariable("SERVO_BINARY_DIR")
            + QStringLiteral("/translations/servo_en.qm");
        QVERIFY2(QFileInfo(m_strCatalogue).isFile(), qPrintable(m_strCatalogue));
    }
    void cleanup()
    {
        // Going back to Chinese after each test keeps the next test's expected texts valid.
        LanguageCtl::GetInstance()->Apply(ServoLanguage::Chinese);
        QDir::setCurrent(m_strStartDir);
        delete m_pWorkDir;
        m_pWorkDir = nullptr;
    }

    void menuSwitchesOpenWindowsAtOnce()
    {
        EnterWorkDir(true);
        MainWindow window;
        // A title set in code checks that switching the language leaves such a title alone.
        window.setWindowTitle(QStringLiteral("title kept"));
        window.show();
        auto* pMenu = window.findChild<QMenu*>(QStringLiteral("menu_1"));
        auto* pDevice = window.findChild<QAction*>(QStringLiteral("actionDevice"));
        auto* pConnect = window.findChild<QToolButton*>(QStringLiteral("toolBtn_Connect"));
        auto* pEnglish = window.findChild<QAction*>(QStringLiteral("actionEnglish"));
        auto* pChinese = window.findChild<QAction*>(QStringLiteral("actionChinese"));
        QVERIFY(pMenu && pDevice && pConnect && pEnglish && pChinese);
        QCOMPARE(pMenu->title(), QString("设定"));
        QVERIFY(pChinese->isChecked());

        pEnglish->trigger();
        Settle();
        QCOMPARE(CurrentServoLanguage(), ServoLanguage::English);
        QCOMPARE(pMenu->title(), QString("Settings"));
        QCOMPARE(pDevice->text(), QString("Connect Device"));
        // The shortcut stays Ctrl+L after the menu texts change.
        QCOMPARE(pDevice->shortcut(), QKeySequence("Ctrl+L"));
        QCOMPARE(pConnect->text(), QString("&Connect"));
        QVERIFY(pEnglish->isChecked() && !pChinese->isChecked());
        QCOMPARE(window.windowTitle(), QString("title kept"));
        QCOMPARE(ButtonText(QDialogButtonBox::Cancel), QString("Cancel"));
        QCOMPARE(Ini("Language/Current"), QString("en"));
        // The manual's file name follows the language, help/Manual.pdf in English and help/说明.pdf
        // in Chinese.
        QCOMPARE(MainWindow::HelpFilePath(), QDir::current().filePath("help/Manual.pdf"));
        {
            // A message box of the window, in the new language.
            ModalBoxCloser closer;
            window.OnToolHelpbook(); // no manual in this folder
            QCOMPARE(closer.Title(), QString("Note"));
            QVERIFY2(
                closer.Text().startsWith("User manual not found: "), qPrintable(closer.Text()));
        }

        pChinese->trigger();
        Settle();
        QCOMPARE(CurrentServoLanguage(), ServoLanguage::Chinese);
        QCOMPARE(pMenu->title(), QString("设定"));
        QCOMPARE(pConnect->text(), QString("&连接"));
        QCOMPARE(ButtonText(QDialogButtonBox::Cancel), QString("取消"));
        QCOMPARE(Ini("Language/Current"), QString("zh_CN"));
        QCOMPARE(MainWindow::HelpFilePath(), QDir::current().filePath("help/说明.pdf"));
    }

    // Open pages retranslate too: their forms, and the texts the debug page
    // takes from the description file.
    void openPagesFollow()
    {
        EnterWorkDir(true);
        QFile file(QStringLiteral("model.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // In this minimal model each group and parameter has a name_en, so the English labels on
        // the debug page can only come from the description file.
        file.write(R"(<SERV name="L" commode="MODBUS"><ALARM/><ADJUST>
            <PARAMGROUP name="点动" name_en="Jog">
            <PARAM name="点动速度" name_en="Jog speed" addr="5001H" coef="1"/>
            </PARAMGROUP></ADJUST></SERV>)");
        file.close();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(QStringLiteral("model.xml")), 0);
        DeviceDubegWidget debug;
        AlarmDisplayWidget alarm;
        debug.show();

        // Applied through LanguageCtl without a main window, which shows that pages switch on
        // their own.
        QVERIFY(LanguageCtl::GetInstance()->Apply(ServoLanguage::English));
        Settle();
        QCOMPARE(debug.windowTitle(), QString("Debug Functions"));
        QVERIFY(debug.findChild<QGroupBox*>());
        QCOMPARE(debug.findChild<QGroupBox*>()->title(), QString("Jog"));
        QStringList listLabels;
        // All the label texts are gathered so that a failure prints them.
        for (QLabel* pLabel : debug.findChildren<QLabel*>())
            listLabels << pLabel->text();
        QVERIFY2(listLabels.contains("Jog speed"), qPrintable(listLabels.join('|')));
        QCOMPARE(alarm.findChild<QPushButton*>(QStringLiteral("pushBtn_Record"))->text(),
            QString("Read history"));
    }

    // The connection panel, the status window, the firmware page and the main
    // window's status bar follow too, with what they show kept; texts made in
    // code (a drive's refusal, a panel's message box) come in the new language.
    void commStatusAndUpdateFollow()
    {
        EnterWorkDir(true);
        QFile file(QStringLiteral("model.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(<SERV name="L" commode="MODBUS"><ALARM/><STATUS>
            <PARAMGROUP name="运行状态" name_en="Run state" style="checkgroup" addr="4000H">
              <PARAM id="S0" name="伺服准备好" name_en="Servo ready" mask="0001H"/>
              <PARAM id="S1" name="故障" mask="0002H"/>
            </PARAMGROUP>
            <PARAMGROUP name="电机监视" name_en="Motor monitor" style="listgroup">
              <PARAM id="U0" name="电机转速" name_en="Motor speed" addr="4010H" type="I16"
                     coef="1" min="0" max="9000" unit="转/分" unit_en="rpm"/>
            </PARAMGROUP></STATUS></SERV>)");
        file.close();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(QStringLiteral("model.xml")), 0);
        ServoManageCtl::GetInstance()->SetCommMode(QStringLiteral("MODBUS"));

        MainWindow window;
        auto* pLink = window.findChild<QLabel*>(QStringLiteral("label_Link"));
        QVERIFY(pLink);
        window.OnServoStateMsg(false);
        StatusDisplayWidget status;
        // The refresh timer is stopped so that only the answers fed in by hand change the table.
        status.findChild<QTimer*>()->stop();
        GroupForm* pLamps = status.GroupBox(0);
        GroupForm* pTable = status.GroupBox(1);
        QVERIFY(pLamps && pTable);
        auto* pModel = qobject_cast<QStandardItemModel*>(pTable->TableView()->model());
        // The first row is ticked so that the test can show the tick and WatchList survive the
        // switch.
        pModel->item(0, 0)->setCheckState(Qt::Checked);
        // A read answer with the one register 0BB8, which is 3000, first shown with the Chinese
        // unit.
        QByteArray baReply = QByteArray::fromHex("010302") + QByteArray::fromHex("0BB8");
        AppendCrc16(baReply);
        STU_STATUS_CTL stuRow { 1, "table", "listgroup", 0 };
        status.OnReceiveData(&status, stuRow, baReply);
        QCOMPARE(pModel->item(0, 6)->text(), QString("3000转/分"));
        // The data 0001 sets bit 0, which lights the lamp whose mask is 0001H.
        QByteArray baLamps = QByteArray::fromHex("0103020001");
        AppendCrc16(baLamps);
        STU_STATUS_CTL stuLamps { 0, "switch", "checkgroup", -1 };
        status.OnReceiveData(&status, stuLamps, baLamps);
        QCOMPARE(
            pLamps->LampMap().value("伺服准备好").at(1)->styleSheet(), GroupForm::LampStyle(true));
        DeviceWidget panel { STU_SERVO_COMM() };
        ServoUpdateWidget update;
        // The firmware page is not shown, yet its title is still expected to change.
        for (QWidget* pWidget : std::initializer_list<QWidget*> { &window, &status, &panel })
            pWidget->show();

        QVERIFY(LanguageCtl::GetInstance()->Apply(ServoLanguage::English));
        Settle();
        QCOMPARE(window.windowTitle(), QString("Talvor Servo Tool"));
        QCOMPARE(pLink->text(), QString("Device not connected!"));

        QCOMPARE(status.windowTitle(), QString("Status Monitor"));
        QCOMPARE(pLamps->findChild<QGroupBox*>()->title(), QString("Run state"));
        // Lamp rows renamed in place; a name without English stays.
        QCOMPARE(pLamps->LampMap().keys(), QStringList({ "Servo ready", "故障" }));
        QCOMPARE(qobject_cast<QLabel*>(pLamps->LampMap().value("Servo ready").at(0))->text(),
            QString("Servo ready"));
        QCOMPARE(
            pLamps->LampMap().value("Servo ready").at(1)->styleSheet(), GroupForm::LampStyle(true));
        // The lamp with mask 0002H stays unlit because bit 1 of the answer was 0.
        QCOMPARE(pLamps->LampMap().value("故障").at(1)->styleSheet(), GroupForm::LampStyle(false));
        QCOMPARE(pModel->item(0, 1)->text(), QString("Motor speed"));
        // The range column joins the max of 9000 with the English unit.
        QCOMPARE(pModel->item(0, 5)->text(), QString("9000rpm"));
        // The value and the tick stay; the next answer comes in the new unit.
        QCOMPARE(pModel->item(0, 6)->text(), QString("3000转/分"));
        QCOMPARE(pModel->item(0, 0)->checkState(), Qt::Checked);
        QCOMPARE(status.WatchList().size(), 1);
        // Feeding the same answer again redraws the value with the English unit.
        status.OnReceiveData(&status, stuRow, baReply);
        QCOMPARE(pModel->item(0, 6)->text(), QString("3000rpm"));

        QCOMPARE(panel.windowTitle(), QString("Connect Device"));
        auto* pStop = panel.findChild<QComboBox*>(QStringLiteral("comBox_StopBits"));
        QCOMPARE(pStop->itemText(1), QString("2 stop bits"));
        QCOMPARE(panel.findChild<QPushButton*>(QStringLiteral("pushBtn_Search"))->text(),
            QString("Search Drives"));
        QCOMPARE(update.windowTitle(), QString("Firmware Update"));
        // A drive's refusal text for exception code 2 now comes from the English catalogue.
        QCOMPARE(ModbusExceptionText(2), QString("Illegal data address (exception code 02)"));
        {
            ModalBoxCloser closer;
            // With no model chosen, the switch button gives a message box, and that box is in
            // English.
            panel.findChild<QComboBox*>(QStringLiteral("comBox_Model"))->setCurrentIndex(-1);
            panel.findChild<QPushButton*>(QStringLiteral("pushBtn_DeviceSwitch"))->click();
            QCOMPARE(closer.Title(), QString("Note"));
            QCOMPARE(closer.Text(), QString("Choose a drive model."));
        }

        QVERIFY(LanguageCtl::GetInstance()->Apply(ServoLanguage::Chinese));
        Settle();
        QCOMPARE(window.windowTitle(), QString("泰沃上位机工具"));
        QCOMPARE(pLink->text(), QString("设备未连接!"));
        // The lamp keys go back to their Chinese names, so the rename works in place in both
        // directions.
        QCOMPARE(pLamps->LampMap().keys(), QStringList({ "伺服准备好", "故障" }));
        QCOMPARE(pModel->item(0, 1)->text(), QString("电机转速"));
        QCOMPARE(pStop->itemText(1), QString("2 停止位"));
        QCOMPARE(ModbusExceptionText(2), QString("非法数据地址（异常码 02）"));
    }

    // Without the catalogue, choosing English shows one box naming servo_en.qm, keeps Chinese with
    // its menu item checked, and writes nothing to the settings.
    void missingCatalogueKeepsTheLanguage()
    {
        EnterWorkDir(false);
        MainWindow window;
        ModalBoxCloser closer;
        window.findChild<QAction*>(QStringLiteral("actionEnglish"))->trigger();
        Settle();
        QCOMPARE(CurrentServoLanguage(), ServoLanguage::Chinese);
        QCOMPARE(window.findChild<QMenu*>(QStringLiteral("menu_1"))->title(), QString("设定"));
        QVERIFY(window.findChild<QAction*>(QStringLiteral("actionChinese"))->isChecked());
        QCOMPARE(closer.Shown(), 1);
        QVERIFY2(closer.Text().contains("servo_en.qm"), qPrintable(closer.Text()));
        QVERIFY(Ini("Language/Current").isEmpty());
    }

    void rememberedAtStart_data()
    {
        QTest::addColumn<QString>("stored"); // empty: no key
        QTest::addColumn<bool>("english");
        QTest::newRow("none") << QString() << false;
        QTest::newRow("en") << "en" << true;
        QTest::newRow("zh_CN") << "zh_CN" << false;
        // An unknown code is treated like no key, so the language is not English.
        QTest::newRow("unknown code") << "fr" << false;
    }
    void rememberedAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(bool, english);
        EnterWorkDir(false);
        // An empty string in a row means the key is never written.
        if (!stored.isEmpty()) {
            QSettings settings(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Language/Current"), stored);
        }
        // Only the answer of Remembered is compared; no language is applied here.
        QCOMPARE(LanguageCtl::Remembered() == ServoLanguage::English, english);
    }
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
