// The status monitor page as the main window hosts it (m_pStatusWidget is guarded:
// the page destroys itself when closed).
#include "mainwindow.h"

#include "statusdisplaywidget.h"

void MainWindow::ShowStatusWidget()
{
    if (!m_pStatusWidget) {
        m_pStatusWidget = new StatusDisplayWidget(this);
        m_pStatusWidget->setWindowFlags(m_pStatusWidget->windowFlags() | Qt::Dialog);
        m_pStatusWidget->resize(880, 800);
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
