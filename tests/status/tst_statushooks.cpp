/*
 * Opens the status page from a real MainWindow and checks how the window keeps it. Each model is
 * written as XML into a temporary folder, which is also the working folder, and loaded through the
 * ServoDataCtl instance. The page must be a single dialog child, sized by FitWindowSize to the
 * screen and never below its minimum. A repeated request reuses it. A reported model change
 * reloads it, and closing it destroys it so the next request builds a new one.
 */
#include "groupform.h"
#include "mainwindow.h"
#include "servodatactl.h"
#include "statusdisplaywidget.h"
#include "windowfit.h"

#include <QGroupBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// The status page as the main window opens, keeps and reloads it.
namespace {

// The two models differ in name, group title and address, so the first group title tells which
// model the page shows.
const char* const kModelA = R"(<SERV name="A" commode="MODBUS">
<STATUS>
  <PARAMGROUP name="Run A" style="checkgroup" addr="4000H">
    <PARAM id="S0" name="Ready" mask="0001H"/>
  </PARAMGROUP>
</STATUS>
</SERV>)";

const char* const kModelB = R"(<SERV name="B" commode="MODBUS">
<STATUS>
  <PARAMGROUP name="Run B" style="checkgroup" addr="4100H">
    <PARAM id="S0" name="Ready" mask="0001H"/>
  </PARAMGROUP>
</STATUS>
</SERV>)";

} // namespace

class TstStatusHooks : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Working folder at start, restored in cleanupTestCase.
    QString m_strStartDir;

    // Overwrites the same file each time, then loads it; a failed open returns from this helper
    // only.
    void LoadModel(const char* pXml)
    {
        const QString strPath = m_dir.filePath(QStringLiteral("model.xml"));
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(pXml);
        file.close();
        ServoDataCtl::GetInstance()->LoadFile(strPath);
    }

    static QString FirstTitle(StatusDisplayWidget* pPage)
    {
        return pPage->GroupBox(0)->findChild<QGroupBox*>("groupBox")->title();
    }

private slots:
    void initTestCase()
    {
        // No sysConfig.ini of the build folder may pick a model here.
        m_strStartDir = QDir::currentPath();
        // Working in the empty temporary folder keeps any sysConfig.ini elsewhere from choosing a
        // model.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_strStartDir); }

    void opensKeepsAndReloadsThePage()
    {
        MainWindow window;
        LoadModel(kModelA);
        window.ShowStatusWidget();
        QPointer<StatusDisplayWidget> pPage = window.findChild<StatusDisplayWidget*>();
        QVERIFY(pPage);
        QVERIFY(pPage->isVisible());
        QVERIFY(pPage->windowFlags() & Qt::Dialog);
        // An 880 x 800 request is fitted to the screen's available area, then grown to the page's
        // minimum size if needed.
        QCOMPARE(pPage->size(),
            FitWindowSize(QSize(880, 800), window.screen()->availableGeometry())
                .expandedTo(pPage->minimumSize()));
        QCOMPARE(FirstTitle(pPage), QString("Run A"));

        window.ShowStatusWidget();
        QCOMPARE(window.findChildren<StatusDisplayWidget*>().size(), 1);

        // A new model reloads the open page; the same model does not.
        LoadModel(kModelB);
        STU_SERVO_COMM stuInfo;
        stuInfo.strDevModel = "B";
        // The reported model name B differs from the page's model, so the page reloads from what
        // the controller now holds.
        window.OnServoManageInfo(stuInfo);
        QCOMPARE(FirstTitle(pPage), QString("Run B"));
        LoadModel(kModelA);
        window.OnServoManageInfo(stuInfo);
        // Reporting B again does not reload the page, even though model A was loaded in between.
        QCOMPARE(FirstTitle(pPage), QString("Run B"));

        // Closing destroys the page; the next request makes a new one.
        pPage->close();
        // Polls until the page is destroyed, which happens only after pending events run.
        QTRY_VERIFY(pPage.isNull());
        stuInfo.strDevModel = "A";
        window.OnServoManageInfo(stuInfo); // no page: nothing to reload
        window.ShowStatusWidget();
        auto* pNew = window.findChild<StatusDisplayWidget*>();
        QVERIFY(pNew);
        QCOMPARE(FirstTitle(pNew), QString("Run A"));
    }
};

QTEST_MAIN(TstStatusHooks)
#include "tst_statushooks.moc"
