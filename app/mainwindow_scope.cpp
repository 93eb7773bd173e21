// The oscilloscope as the main window hosts it.
#include "mainwindow.h"

#include "oscilloscopewidget.h"

void MainWindow::ShowOscilloscopeWidget()
{
    if (!m_pOscillWidget) {
        m_pOscillWidget = new OscilloscopeWidget(this);
        m_pOscillWidget->setWindowFlags(m_pOscillWidget->windowFlags() | Qt::Dialog);
        m_pOscillWidget->resize(950, 800);
    }
    m_pOscillWidget->show();
    m_pOscillWidget->raise();
    m_pOscillWidget->activateWindow();
}

void MainWindow::ReloadScopePage()
{
    if (m_pOscillWidget)
        m_pOscillWidget->LoadMonitorSection();
}

void MainWindow::StopScopeCapture()
{
    if (m_pOscillWidget)
        m_pOscillWidget->StopCapture();
}

bool MainWindow::IsScopeCapturing() const
{
    return m_pOscillWidget && m_pOscillWidget->IsCapturing();
}
