// The status monitor page as the main window hosts it (m_pStatusWidget is guarded:
// the page destroys itself when closed).
#include "mainwindow.h"
#include "windowfit.h"

#include "statusdisplaywidget.h"

void MainWindow::ShowStatusWidget()
{
    if (!m_pStatusWidget) {
        m_pStatusWidget = new StatusDisplayWidget(this);
        m_pStatusWidget->setWindowFlags(m_pStatusWidget->windowFlags() | Qt::Dialog);
        ResizeToFit(m_pStatusWidget, QSize(880, 800), this);
    }
    m_pStatusWidget->show();
    m_pStatusWidget->raise();
    m_pStatusWidget->activateWindow();
}

void MainWindow::ReloadStatusPage()
{
    if (m_pStatusWidget)
        m_pStatusWidget->LoadStatusSection();
}
