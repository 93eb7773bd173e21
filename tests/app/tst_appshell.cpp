/*
 * Checks what the application shell shows outside the pages: Qt's standard texts after switching
 * to Chinese, the version dialog's title, version and build stamp, and what the help and web-page
 * actions do with and without a URL handler. The tests run in a temporary working directory, so
 * the main window sees only this test's sysConfig.ini and help folder. UrlCatcher is installed as
 * the desktop handler for the file scheme and for the web page's scheme, so the last step can see
 * which URLs would have been opened instead of getting a message box.
 */
#include "../support/modalboxcloser.h"
#include "dialogversions.h"
#include "languagectl.h"
#include "mainwindow.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// What the application shell shows around the pages: Qt's own texts in
// Chinese, the version dialog, and the manual and web page when nothing can
// open them.

namespace {

// Takes the URLs the desktop would have opened.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Holds the URLs in the order QDesktopServices passed them on.
    QList<QUrl> listUrls;
public slots:
    // Declared as a slot because setUrlHandler reaches it by the name "Open".
    void Open(const QUrl& url) { listUrls << url; }
};

} // namespace

class TstAppShell : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_strStartDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Saved so that cleanupTestCase can return to the starting directory.
        m_strStartDir = QDir::currentPath();
        // sysConfig.ini and help/ of this test only.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_strStartDir); }

    // Debian's qttranslations5-l10n provides the catalogue (scripts/install-deps.sh).
    void qtTextsInChinese()
    {
        QVERIFY(LanguageCtl::GetInstance()->Apply(ServoLanguage::Chinese));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QString("另存为"));
    }

    void versionDialogShowsThisBuild()
    {
        // The expected version comes from the project() line of the source tree's CMakeLists.txt,
        // so the test follows version changes without being edited.
        QFile file(qEnvironmentVariable("SERVO_SOURCE_DIR") + "/CMakeLists.txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch match
            = QRegularExpression(R"(project\(\S+\s+VERSION\s+([0-9.]+))")
                  .match(QString::fromUtf8(file.readAll()));
        QVERIFY(match.hasMatch());

        DialogVersions dialog;
        QCOMPARE(dialog.windowTitle(), QString("版本说明"));
        QCOMPARE(dialog.findChild<QLabel*>("label_version")->text(),
            QString("泰沃调试软件 v") + match.captured(1));
        const QString strBuild = dialog.findChild<QLabel*>("label_buildtime")->text();
        QVERIFY2(strBuild.startsWith("Build on "), qPrintable(strBuild));
        // mid(9) skips the nine characters of "Build on " and parses the rest in the dialog's date
        // format.
        const QDateTime when
            = QDateTime::fromString(strBuild.mid(9), QStringLiteral("yyyy.MM.dd hh:mm"));
        QVERIFY2(when.isValid(), qPrintable(strBuild));
        // The build stamp may not lie in the future, with a minute of slack allowed.
        QVERIFY(when <= QDateTime::currentDateTime().addSecs(60));
        QVERIFY(when > QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    }

    // With nothing to open them (no desktop here), the user learns where the
    // manual and the web page are; when the desktop opens them, no box.
    void manualAndWebPageWithoutProgram()
    {
        QVERIFY(QDir().mkpath("help"));
        QFile pdf("help/说明.pdf");
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        // A PDF header line is enough, because the file only has to exist for the help action to
        // find it.
        pdf.write("%PDF-1.4\n");
        pdf.close();
        // Built with native separators, because the box ends with the path in that form.
        const QString strPdf
            = QDir::toNativeSeparators(QDir::current().absoluteFilePath("help/说明.pdf"));
        MainWindow window;
        {
            ModalBoxCloser box;
            window.OnToolHelpbook();
            QCOMPARE(box.Shown(), 1);
            QCOMPARE(box.Title(), QString("提示"));
            QVERIFY2(
                box.Text().contains("PDF") && box.Text().endsWith(strPdf), qPrintable(box.Text()));
        }
        {
            ModalBoxCloser box;
            window.OnVisitorCompany();
            QCOMPARE(box.Shown(), 1);
            QVERIFY2(box.Text().contains("浏览器") && box.Text().endsWith(MainWindow::CompanyUrl()),
                qPrintable(box.Text()));
        }

        UrlCatcher catcher;
        const QString strScheme = QUrl(MainWindow::CompanyUrl()).scheme();
        // With handlers for both schemes, the desktop opens the manual and the page, so neither
        // action shows a box.
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        QDesktopServices::setUrlHandler(strScheme, &catcher, "Open");
        {
            ModalBoxCloser box;
            window.OnToolHelpbook();
            window.OnVisitorCompany();
            // The short wait lets any box that was queued appear before the count is checked.
            QTest::qWait(50);
            QCOMPARE(box.Shown(), 0);
        }
        QDesktopServices::unsetUrlHandler("file");
        QDesktopServices::unsetUrlHandler(strScheme);
        // The catcher has received the manual as a local file URL and then the web page, in the
        // order the actions ran.
        QCOMPARE(catcher.listUrls,
            QList<QUrl>({ QUrl::fromLocalFile(QDir::fromNativeSeparators(strPdf)),
                QUrl(MainWindow::CompanyUrl()) }));
    }
};

QTEST_MAIN(TstAppShell)
#include "tst_appshell.moc"
