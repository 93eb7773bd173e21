// The oscilloscope as the main window hosts it.
#include "mainwindow.h"
#include "windowfit.h"

#include "oscilloscopewidget.h"
#include "servomanagectl.h"

#include <QCoreApplication>
#include <QElapsedTimer>

void MainWindow::ShowOscilloscopeWidget()
{
    if (!m_pOscillWidget) {
        m_pOscillWidget = new OscilloscopeWidget(this);
        m_pOscillWidget->setWindowFlags(m_pOscillWidget->windowFlags() | Qt::Dialog);
        ResizeToFit(m_pOscillWidget, QSize(1240, 800), this);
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
    if (!m_pOscillWidget || !m_pOscillWidget->IsCapturing())
        return;
    m_pOscillWidget->StopCapture();
    // The stop command must reach the drive before the link closes, or the drive
    // streams on (and the next firmware update meets a busy line): wait for it to
    // be answered, at most as long as the link may take to give up on it.
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    const auto idle = [pManager] {
        return !pManager->IsServoOpen()
            || (pManager->PendingCmds().isEmpty() && pManager->CurrentCmd().nWinType == WIN_NONE);
    };
    QElapsedTimer timer;
    timer.start();
    const int nLimitMs = 2 * pManager->TimeoutMs() + 500;
    while (!idle() && timer.elapsed() < nLimitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
}

bool MainWindow::IsScopeCapturing() const
{
    return m_pOscillWidget && m_pOscillWidget->IsCapturing();
}
