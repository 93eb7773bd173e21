#include "mainwindow.h"
#include "qttranslation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    // The forms ask for 微软雅黑; where it is not installed, take a CJK family that is.
    QFont::insertSubstitutions(QStringLiteral("微软雅黑"),
        { QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei") });
    app.setWindowIcon(QIcon(QStringLiteral(":/images/TalvorTool.ico")));
    // The interface is Chinese: so are the texts of Qt's own dialogs and buttons.
    InstallQtTranslation();

    // Options for demonstrations and unattended runs (run.sh without a display).
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption optConnect(QStringLiteral("connect"),
        QStringLiteral("Connect with the remembered settings at start, as the tool bar does."));
    const QCommandLineOption optOpen(QStringLiteral("open"),
        QStringLiteral("Open a page at start: params, status, alarm, debug, scope, update or "
                       "version (repeatable)."),
        QStringLiteral("PAGE"));
    const QCommandLineOption optShot(QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the screen to FILE after a while, then quit."),
        QStringLiteral("FILE"));
    const QCommandLineOption optDelay(QStringLiteral("screenshot-delay"),
        QStringLiteral("Milliseconds before the screenshot."), QStringLiteral("MS"),
        QStringLiteral("4000"));
    parser.addOptions({ optConnect, optOpen, optShot, optDelay });
    parser.process(app);

    MainWindow window;
    window.setWindowTitle(QStringLiteral("泰沃上位机工具"));
    window.show();

    if (parser.isSet(optConnect))
        QTimer::singleShot(0, &window, &MainWindow::OnServoConnect);
    const QStringList listPages = parser.values(optOpen);
    QTimer::singleShot(200, &window, [&window, listPages]() {
        for (const QString& strPage : listPages) {
            if (strPage == QLatin1String("params"))
                window.ShowParamsWidget();
            else if (strPage == QLatin1String("status"))
                window.ShowStatusWidget();
            else if (strPage == QLatin1String("alarm"))
                window.ShowAlarmWidget();
            else if (strPage == QLatin1String("debug"))
                window.ShowDubegWidget();
            else if (strPage == QLatin1String("scope"))
                window.ShowOscilloscopeWidget();
            else if (strPage == QLatin1String("update"))
                window.ShowUpdateWidget();
            else if (strPage == QLatin1String("version"))
                window.ShowVersions();
        }
        // Without a window manager every window opens at the top left: keep the main
        // window's tool bar and status bar in sight.
        for (QWidget* pTop : QApplication::topLevelWidgets()) {
            if (pTop != &window && pTop->isVisible() && pTop->pos().y() < 100)
                pTop->move(pTop->pos() + QPoint(60, 110));
        }
    });
    if (parser.isSet(optShot)) {
        const QString strFile = parser.value(optShot);
        QTimer::singleShot(qMax(0, parser.value(optDelay).toInt()), &app, [strFile]() {
            QScreen* pScreen = QGuiApplication::primaryScreen();
            const bool bOk = pScreen && pScreen->grabWindow(0).save(strFile);
            QCoreApplication::exit(bOk ? 0 : 1);
        });
    }
    return app.exec();
}
