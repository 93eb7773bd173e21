// The oscilloscope as the main window hosts it.
#include "mainwindow.h"

void MainWindow::ShowOscilloscopeWidget()
{
    // Not wired in yet: creates OscilloscopeWidget once, shows it.
}

void MainWindow::ReloadScopePage()
{
    // Not wired in yet: LoadMonitorSection() on the page if it exists.
}

void MainWindow::StopScopeCapture()
{
    // Not wired in yet: StopCapture() on the page if it exists (every disconnect, closing).
}

bool MainWindow::IsScopeCapturing() const
{
    // Not wired in yet: IsCapturing() of the page if it exists; true refuses the panel.
    return false;
}
