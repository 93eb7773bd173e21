// The alarm page as the main window hosts it.
#include "mainwindow.h"
#include "windowfit.h"

#include "alarmdisplaywidget.h"

#include <QLabel>

void MainWindow::ShowAlarmWidget()
{
    // Created once, owned by the main window as a separate window; later only shown again.
    if (!m_pAlarmWidget) {
        m_pAlarmWidget = new AlarmDisplayWidget(this);
        m_pAlarmWidget->setWindowFlags(m_pAlarmWidget->windowFlags() | Qt::Dialog);
        ResizeToFit(m_pAlarmWidget, QSize(680, 600), this);
    }
    m_pAlarmWidget->SetCurrentAlarm(m_pLabelAlarm->text());
    m_pAlarmWidget->show();
    m_pAlarmWidget->raise();
    m_pAlarmWidget->activateWindow();
}

void MainWindow::SetAlarmPageText(const QString& strText)
{
    if (m_pAlarmWidget)
        m_pAlarmWidget->SetCurrentAlarm(strText);
}
