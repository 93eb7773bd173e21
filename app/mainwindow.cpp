#include "mainwindow.h"

#include "servomanagectl.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    resize(783, 586);
    ServoManageCtl::GetInstance();
}
