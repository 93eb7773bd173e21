// The alarm page as the main window hosts it.
#include "mainwindow.h"

void MainWindow::ShowAlarmWidget()
{
    // Not wired in yet: creates AlarmDisplayWidget once, shows it with the
    // alarm label's text (m_pLabelAlarm->text()).
}

void MainWindow::SetAlarmPageText(const QString& strText)
{
    // Not wired in yet: SetCurrentAlarm(strText) on the page if it exists.
    Q_UNUSED(strText)
}
