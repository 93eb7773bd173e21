// The debug functions page as the main window hosts it.
#include "mainwindow.h"
#include "windowfit.h"

#include "devicedubegwidget.h"

void MainWindow::ShowDubegWidget()
{
    // Created once, owned by the main window as a separate window; later only shown again.
    if (!m_pDebugWidget) {
        m_pDebugWidget = new DeviceDubegWidget(this);
        m_pDebugWidget->setWindowFlags(m_pDebugWidget->windowFlags() | Qt::Dialog);
        ResizeToFit(m_pDebugWidget, QSize(850, 700), this);
    }
    m_pDebugWidget->show();
    m_pDebugWidget->raise();
    m_pDebugWidget->activateWindow();
}

void MainWindow::ReloadDebugPage()
{
    if (m_pDebugWidget)
        m_pDebugWidget->LoadAdjustSection();
}
