#include "mainwindow.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/images/TalvorTool.ico")));
    MainWindow window;
    window.setWindowTitle(QStringLiteral("泰沃上位机工具"));
    window.show();
    return app.exec();
}
