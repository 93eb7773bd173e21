// The language menu of the main window and its retranslation.
#include "languagectl.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QEvent>
#include <QMessageBox>
#include <QToolButton>

void MainWindow::SetupLanguageMenu()
{
    auto* pGroup = new QActionGroup(this);
    pGroup->addAction(ui->actionChinese);
    pGroup->addAction(ui->actionEnglish);
    connect(ui->actionChinese, &QAction::triggered, this,
        [this]() { OnChooseLanguage(ServoLanguage::Chinese); });
    connect(ui->actionEnglish, &QAction::triggered, this,
        [this]() { OnChooseLanguage(ServoLanguage::English); });
    RetranslateShell();
}

void MainWindow::OnChooseLanguage(ServoLanguage language)
{
    LanguageCtl* pLanguage = LanguageCtl::GetInstance();
    if (!pLanguage->Apply(language)) {
        RetranslateShell(); // the check mark goes back to the language in use
        QMessageBox::information(
            this, tr("提示"), tr("无法切换语言：未找到翻译文件。\n%1").arg(pLanguage->LastError()));
        return;
    }
    if (!LanguageCtl::Remember(language))
        QMessageBox::information(
            this, tr("提示"), tr("语言已切换，但无法保存到 sysConfig.ini，下次启动时仍为原语言。"));
}

void MainWindow::RetranslateShell()
{
    m_pBtnConnect->setText(tr("&连接"));
    m_pBtnDisconnect->setText(tr("&断开"));
    m_pBtnScope->setText(tr("&监控"));
    const bool bEnglish = CurrentServoLanguage() == ServoLanguage::English;
    ui->actionEnglish->setChecked(bEnglish);
    ui->actionChinese->setChecked(!bEnglish);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // A title given by whoever shows the window stays; the form's own title
        // follows the language. The connected drive is named anew after it.
        const QString strTitle = windowTitle().section(QStringLiteral(" — "), 0, 0);
        const bool bFormTitle = strTitle == m_strFormTitle;
        ui->retranslateUi(this);
        m_strFormTitle = windowTitle();
        if (!bFormTitle)
            setWindowTitle(strTitle);
        ShowConnectedDrive(m_bDriveShown);
        RetranslateShell();
        ShowLinkLabel();
        if (nLastAlarm > 0)
            ShowAlarm(nLastAlarm);
    }
    QMainWindow::changeEvent(event);
}
