// The status monitor page as the main window hosts it (m_pStatusWidget is guarded:
// the page destroys itself when closed).
#include "mainwindow.h"

void MainWindow::ShowStatusWidget()
{
    // Not wired in yet: shows the page, or creates a new StatusDisplayWidget.
}

void MainWindow::ReloadStatusPage()
{
    // Not wired in yet: LoadStatusSection() on the page if it still exists.
}
