/*
 * Starts the application: it sets scaling and font substitutes, reads the command line, and
 * applies the interface language and the traffic log before the main window is built. Whatever the
 * options ask for after that is deferred through single-shot timers, so it runs on the event loop
 * once the window has been shown. The order is the connect at 0 ms, page opening at 200 ms, the
 * tour at 300 ms, and the screenshot after its delay.
 */
#include "languagectl.h"
#include "mainwindow.h"
#include "screenshot.h"
#include "servolog.h"
#include "servomanagectl.h"
#include "tour.h"
#include "windowfit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales and always uses high-DPI pixmaps.
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
#endif
    // Fonts are sized as at 96 dpi whatever the screen reports, so the forms' point sizes give the
    // same pixel sizes on every screen.
    QApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    // The forms ask for 微软雅黑; where it is not installed, take a CJK family that is.
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
        { QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei") });
    app.setWindowIcon(QIcon(QStringLiteral(":/images/TalvorTool.ico")));
    // Options for demonstrations and unattended runs (run.sh without a display).
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption optConnect(QStringLiteral("connect"),
        QStringLiteral("Connect with the remembered settings at start, as the tool bar does."));
    const QCommandLineOption optOpen(QStringLiteral("open"),
        QStringLiteral("Open a page at start: params, editor, status, alarm, debug, scope, "
                       "capture, update, version, panel or compare (repeatable)."),
        QStringLiteral("PAGE"));
    const QCommandLineOption optShot(QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the screen to FILE after a while, then quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption optDelay(QStringLiteral("screenshot-delay"),
        QStringLiteral("Milliseconds before the screenshot."), QStringLiteral("MS"),
        QStringLiteral("4000"));
    const QCommandLineOption optLog(QStringLiteral("log"),
        QStringLiteral("Record the link's traffic in FILE (appended): every frame sent and every "
                       "chunk received, in hex with time stamps, for support cases."),
        QStringLiteral("FILE"));
    const QCommandLineOption optLang(QStringLiteral("lang"),
        QStringLiteral("Interface language for this run, zh_CN or en (the menu's choice is "
                       "remembered in sysConfig.ini and used otherwise)."),
        QStringLiteral("CODE"));
    const QCommandLineOption optTour(QStringLiteral("tour"),
        QStringLiteral("Connect with the remembered settings, open every page in turn on a "
                       "1366x768 screen, save pictures of each in DIR, then quit (runs offscreen "
                       "as well)."),
        QStringLiteral("DIR"));
    parser.addOptions({ optConnect, optOpen, optShot, optDelay, optLog, optLang, optTour });
    parser.process(app);

    // The interface language, and with it Qt's own dialogs and buttons.
    ServoLanguage language = LanguageCtl::Remembered();
    // An unknown code ends the run with status 2 before any window is built: --lang fr fails,
    // while --lang en overrides the remembered choice for this run only.
    if (parser.isSet(optLang) && !ParseServoLanguageCode(parser.value(optLang), language)) {
        qCCritical(
            lcServoApp, "--lang: expected zh_CN or en, not %s", qPrintable(parser.value(optLang)));
        return 2;
    }
    // The result is not looked at: if the English catalogue is missing, the interface stays as it
    // was and the run goes on.
    LanguageCtl::GetInstance()->Apply(language);

    if (parser.isSet(optLog)) {
        ServoManageCtl* pManager = ServoManageCtl::GetInstance();
        if (!pManager->SetTrafficLog(parser.value(optLog))) {
            qCCritical(lcServoApp, "--log: %s", qPrintable(pManager->LastError()));
            return 2;
        }
    }

    MainWindow window; // the form names it, in the interface's language
    window.show();

    // Deferred to the event loop so that the connect runs after the window is shown; the tour
    // connects too, since it connects with the remembered settings before it pictures the pages.
    if (parser.isSet(optConnect) || parser.isSet(optTour))
        QTimer::singleShot(0, &window, &MainWindow::OnServoConnect);
    if (parser.isSet(optTour)) {
        const QString strDir = parser.value(optTour);
        // The lambda holds the window by reference; its timer context is the window, so it cannot
        // fire after the window is gone.
        QTimer::singleShot(300, &window, [&window, strDir]() { StartTour(window, strDir); });
    }
    const QStringList listPages = parser.values(optOpen);
    // An unknown page name is only warned about and the other pages still open; the tool bar is
    // kept in sight after all of them.
    QTimer::singleShot(200, &window, [&window, listPages]() {
        for (const QString& strPage : listPages) {
            if (!OpenStartPage(window, strPage))
                qCWarning(lcServoApp, "unknown page: %s", qPrintable(strPage));
        }
        KeepToolBarInSight(&window);
    });
    if (parser.isSet(optShot)) {
        const QString strFile = parser.value(optShot);
        // A delay that is not a number reads as 0, and a negative one is raised to 0; the exit
        // status is 0 only when the picture was saved.
        QTimer::singleShot(qMax(0, parser.value(optDelay).toInt()), &app, [strFile]() {
            const bool bOk = GrabScreen().save(strFile);
            QCoreApplication::exit(bOk ? 0 : 1);
        });
    }
    return app.exec();
}
