// The firmware update window as the main window hosts it.
#include "mainwindow.h"

#include "servoupdatewidget.h"

void MainWindow::ShowUpdateWidget()
{
    // A new window each time; it works on a serial port of its own, so the
    // manager's link must not reopen itself onto that port while it is open.
    auto* pUpdate = new ServoUpdateWidget();
    SetAutoReconnect(false);
    bUpdateShown = true;
    connect(pUpdate, &ServoUpdateWidget::signalClose, this, &MainWindow::OnUpdateClosed);
    pUpdate->show();
}

void MainWindow::OnUpdateClosed()
{
    bUpdateShown = false;
}
