// The debug functions page as the main window hosts it.
#include "mainwindow.h"

void MainWindow::ShowDubegWidget()
{
    // Not wired in yet: creates DeviceDubegWidget once, shows it.
}

void MainWindow::ReloadDebugPage()
{
    // Not wired in yet: LoadAdjustSection() on the page if it exists.
}
