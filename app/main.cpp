#include "mainwindow.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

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
    MainWindow window;
    window.setWindowTitle(QStringLiteral("泰沃上位机工具"));
    window.show();
    return app.exec();
}
