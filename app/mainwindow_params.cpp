// The parameter configuration window as the main window hosts it.
#include "mainwindow.h"

void MainWindow::ShowParamsWidget()
{
    // Not wired in yet: creates ParamsConfig once, reads all, shows it.
}

void MainWindow::ReloadParamsPage()
{
    // Not wired in yet: LoadParamsSection() on the window if it exists.
}
