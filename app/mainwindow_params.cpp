// The parameter configuration window as the main window hosts it.
#include "mainwindow.h"
#include "windowfit.h"

#include "paramsconfig.h"

void MainWindow::ShowParamsWidget()
{
    // Created once; the first read starts before it becomes a window of the main window.
    if (!m_pParamsWidget) {
        m_pParamsWidget = new ParamsConfig(nullptr);
        // Wider where the texts need it (English names and choices).
        const int nWidth = qMax(880, m_pParamsWidget->PreferredWidth(FitArea(this).width()));
        ResizeToFit(m_pParamsWidget, QSize(nWidth, 750), this);
        m_pParamsWidget->InitialReadAll();
        m_pParamsWidget->setParent(this, m_pParamsWidget->windowFlags() | Qt::Dialog);
    }
    m_pParamsWidget->show();
    m_pParamsWidget->raise();
    m_pParamsWidget->activateWindow();
}

void MainWindow::ReloadParamsPage()
{
    if (m_pParamsWidget)
        m_pParamsWidget->LoadParamsSection();
}
