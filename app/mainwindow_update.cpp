// The firmware update window as the main window hosts it.
#include "mainwindow.h"

void MainWindow::ShowUpdateWidget()
{
    // Not wired in yet: a new ServoUpdateWidget each time; SetAutoReconnect(false),
    // bUpdateShown = true, its signalClose connected to OnUpdateClosed.
}

void MainWindow::OnUpdateClosed()
{
    bUpdateShown = false;
}
