#include "../support/modalboxcloser.h"
#include "alarmdisplaywidget.h"
#include "devicedubegwidget.h"
#include "languagectl.h"
#include "mainwindow.h"
#include "servodatactl.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// The language menu: the interface switches at once, with Qt's own texts, and
// the choice is remembered for the next start.

namespace {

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
    QTemporaryDir* m_pWorkDir = nullptr;

    // A working directory of the test's own, with the built catalogue in
    // translations/ when bCatalogue is set.
    void EnterWorkDir(bool bCatalogue)
    {
        delete m_pWorkDir;
        m_pWorkDir = new QTemporaryDir;
        QVERIFY(QDir::setCurrent(m_pWorkDir->path()));
        if (bCatalogue) {
            QVERIFY(QDir().mkpath(QStringLiteral("translations")));
            QVERIFY(QFile::copy(m_strCatalogue, QStringLiteral("translations/servo_en.qm")));
        }
    }
    static void Settle()
    {
        // Qt posts the LanguageChange events to the windows.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    static QString ButtonText(QDialogButtonBox::StandardButton button)
    {
        QDialogButtonBox box(button);
        return box.button(button)->text();
    }

private slots:
    void initTestCase()
    {
        m_strStartDir = QDir::currentPath();
        m_strCatalogue = qEnvironmentVariable("SERVO_BINARY_DIR")
            + QStringLiteral("/translations/servo_en.qm");
        QVERIFY2(QFileInfo(m_strCatalogue).isFile(), qPrintable(m_strCatalogue));
    }
    void cleanup()
    {
        LanguageCtl::GetInstance()->Apply(ServoLanguage::Chinese);
        QDir::setCurrent(m_strStartDir);
        delete m_pWorkDir;
        m_pWorkDir = nullptr;
    }

    void menuSwitchesOpenWindowsAtOnce()
    {
        EnterWorkDir(true);
        MainWindow window;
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
        QCOMPARE(pDevice->shortcut(), QKeySequence("Ctrl+L"));
        QCOMPARE(pConnect->text(), QString("&Connect"));
        QVERIFY(pEnglish->isChecked() && !pChinese->isChecked());
        QCOMPARE(window.windowTitle(), QString("title kept"));
        QCOMPARE(ButtonText(QDialogButtonBox::Cancel), QString("Cancel"));
        QCOMPARE(Ini("Language/Current"), QString("en"));
        QCOMPARE(MainWindow::HelpFilePath(), QString("help/Manual.pdf"));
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
        QCOMPARE(MainWindow::HelpFilePath(), QString("help/说明.pdf"));
    }

    // Open pages retranslate too: their forms, and the texts the debug page
    // takes from the description file.
    void openPagesFollow()
    {
        EnterWorkDir(true);
        QFile file(QStringLiteral("model.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(<SERV name="L" commode="MODBUS"><ALARM/><ADJUST>
            <PARAMGROUP name="点动" name_en="Jog">
            <PARAM name="点动速度" name_en="Jog speed" addr="5001H" coef="1"/>
            </PARAMGROUP></ADJUST></SERV>)");
        file.close();
        QCOMPARE(ServoDataCtl::GetInstance()->LoadFile(QStringLiteral("model.xml")), 0);
        DeviceDubegWidget debug;
        AlarmDisplayWidget alarm;
        debug.show();

        QVERIFY(LanguageCtl::GetInstance()->Apply(ServoLanguage::English));
        Settle();
        QCOMPARE(debug.windowTitle(), QString("Debug Functions"));
        QVERIFY(debug.findChild<QGroupBox*>());
        QCOMPARE(debug.findChild<QGroupBox*>()->title(), QString("Jog"));
        QStringList listLabels;
        for (QLabel* pLabel : debug.findChildren<QLabel*>())
            listLabels << pLabel->text();
        QVERIFY2(listLabels.contains("Jog speed"), qPrintable(listLabels.join('|')));
        QCOMPARE(alarm.findChild<QPushButton*>(QStringLiteral("pushBtn_Record"))->text(),
            QString("Read history"));
    }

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
        QTest::newRow("unknown code") << "fr" << false;
    }
    void rememberedAtStart()
    {
        QFETCH(QString, stored);
        QFETCH(bool, english);
        EnterWorkDir(false);
        if (!stored.isEmpty()) {
            QSettings settings(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
            settings.setValue(QStringLiteral("Language/Current"), stored);
        }
        QCOMPARE(LanguageCtl::Remembered() == ServoLanguage::English, english);
    }
};

QTEST_MAIN(TstLanguage)
#include "tst_language.moc"
