#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "servodatactl.h"
#include "servolanguage.h"
#include "servorecords.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>

class QLabel;
class QTimer;
class QToolButton;

// The pages. Each is wired in by its own mainwindow_<page>.cpp, the only file
// that includes the page's header.
class AlarmDisplayWidget;
class DeviceDubegWidget;
class OscilloscopeWidget;
class ParamsConfig;
class StatusDisplayWidget;

namespace Ui {
class MainWindow;
}

// The main window: menus, tool bar and status bar; the hub between the
// connection panel, the servo manager, the description store and the pages.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The connection remembered in sysConfig.ini, replaced by every connect from the panel.
    const STU_SERVO_COMM& ServoInfo() const { return m_stuServoInfo; }
    // The register entry polled for the current alarm code (ERRORALARM).
    const STU_XML_ITEM& AlarmAddr() const { return m_stuAlarmAddr; }
    // Whether the serial link was last allowed to reopen itself.
    bool IsAutoReconnectOn() const { return m_bAutoReconnect; }

    // The maker's web page: sysConfig.ini Web/CompanyUrl (http or https only), else the build's.
    static QString CompanyUrl();

signals:
    void btn_state(bool State);
    // A decoded alarm produced a text for the alarm page (name or unknown code).
    void sigCurrentAlarm(const QString& strText);
    // The model changed: the open pages were told to reload their sections.
    void sigPagesReload();

public slots:
    void OnServoState(bool bState);
    void OnAlarmErrcodeTimer();
    void LoadDeviceWidget();
    void ShowOscilloscopeWidget();
    void ShowParamsWidget();
    void ShowStatusWidget();
    void ShowDubegWidget();
    void ShowAlarmWidget();
    void ShowAnalyseWidget();
    void ShowUpdateWidget();
    void OnVisitorCompany();
    void OnToolHelpbook();
    void ShowVersions();
    void OnServoManageInfo(STU_SERVO_COMM sServoInfo);
    void OnServoConnect();
    void OnServoDisconnect();
    void OnServoStateMsg(bool bState);
    void OnReceiveData(void* pWidget, QByteArray baCmdData);
    // The firmware update window was closed.
    void OnUpdateClosed();
    // The language menu: switches the interface at once and remembers the choice.
    void OnChooseLanguage(ServoLanguage language);

    // The manual of the interface's language: help/ in the working directory,
    // help/ beside the executable, else the installed doc folder.
    static QString HelpFilePath();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CreateToolBar();
    void CreateStatusBar();
    void LoadServoInfo();
    void ConnectedSequence();
    void DisconnectSequence();
    void SendCollectStop();
    void FindAlarmAddr();
    void ShowAlarmText(const QString& strText);
    void SetLinkLabel(const QString& strText, const QColor& color);
    // The link label for m_eLinkShown, in the interface's language.
    void ShowLinkLabel();
    // The alarm of this code in the status bar and on the alarm page.
    void ShowAlarm(int nCode);
    void SetAutoReconnect(bool bOn);
    // No program could be started for the manual or the web page: say where it is.
    void ShowCannotOpen(const QString& strText, const QString& strWhere);

    // Page hooks, one small function each, defined in mainwindow_<page>.cpp.
    void ReloadParamsPage(); // mainwindow_params.cpp
    void ReloadDebugPage(); // mainwindow_debug.cpp
    void ReloadStatusPage(); // mainwindow_status.cpp
    void ReloadScopePage(); // mainwindow_scope.cpp
    void StopScopeCapture(); // mainwindow_scope.cpp: disconnect and close
    bool IsScopeCapturing() const; // mainwindow_scope.cpp: refuses the panel
    void SetAlarmPageText(const QString& strText); // mainwindow_alarm.cpp
    // Language menu and retranslation, mainwindow_language.cpp.
    void SetupLanguageMenu();
    void RetranslateShell();
    // Shows the connected drive in the status bar and the title (empty: none).
    void ShowConnectedDrive(bool bConnected);

    Ui::MainWindow* ui;
    QToolButton* m_pBtnConnect = nullptr;
    QToolButton* m_pBtnDisconnect = nullptr;
    QToolButton* m_pBtnScope = nullptr;
    QLabel* m_pLabelLink = nullptr;
    QLabel* m_pLabelAlarm = nullptr;
    // Which drive is connected (serial link: station, speed and framing).
    QLabel* m_pLabelDrive = nullptr;
    QTimer* m_pAlarmTimer = nullptr;

    // Pages, null until first opened.
    OscilloscopeWidget* m_pOscillWidget = nullptr;
    ParamsConfig* m_pParamsWidget = nullptr;
    DeviceDubegWidget* m_pDebugWidget = nullptr;
    AlarmDisplayWidget* m_pAlarmWidget = nullptr;
    QPointer<StatusDisplayWidget> m_pStatusWidget; // destroys itself when closed

    STU_SERVO_COMM m_stuServoInfo;
    STU_XML_ITEM m_stuAlarmAddr;
    int nLastAlarm = -1;
    // What the link label says: nothing yet, connected, or the link lost or closed.
    enum class LinkShown
    {
        Start,
        Connected,
        Disconnected,
    };
    LinkShown m_eLinkShown = LinkShown::Start;
    bool m_bDriveShown = false;
    // The window title the form gives, in the language it was last set in.
    QString m_strFormTitle;
    bool bUpdateShown = false;
    bool m_bAutoReconnect = false;
};

#endif // MAINWINDOW_H
