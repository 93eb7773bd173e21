#ifndef SERVOUPDATEWIDGET_H
#define SERVOUPDATEWIDGET_H

#include "ymodemfiletransmit.h"

#include <QSerialPort>
#include <QWidget>

class QAbstractButton;
class QTimer;

namespace Ui {
class ServoUpdateWidget;
}

// Firmware update window: switches the drive to its boot loader over a serial
// port of its own and sends the firmware file with YMODEM.
class ServoUpdateWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ServoUpdateWidget(QWidget* parent = nullptr);
    ~ServoUpdateWidget() override;

    // Whether two names denote the same serial port ("ttyUSB0", "/dev/ttyUSB0"
    // and a link to it do; so do "COM3" and "\\.\COM3").
    static bool IsSamePort(const QString& strA, const QString& strB);

signals:
    void signalClose();

private slots:
    void on_comButton_clicked();
    void on_comRefresh_clicked();
    void on_transmitBrowse_clicked();
    void on_transmitButton_clicked();
    void on_checkBox_stateChanged(int arg1);
    void transmitProgress(int progress);
    void transmitStatus(YmodemFileTransmit::Status status);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The open-file dialog; returns an empty text when cancelled.
    virtual QString GetOpenFileName();

private:
    void ReadBootloaderEntry();
    // The serial port remembered in sysConfig.ini first, then those the system lists.
    void FillPortList();
    // Opens the page port on the chosen name; false, with the user told why, when not.
    bool OpenPagePort(const QString& strFailTitle, const QString& strFailText);
    // Starts switching the drive to its boot loader; the answer is awaited
    // without blocking (OnBootAnswer, OnBootWait). False when the port cannot be opened.
    bool StartSwitchToBootloader();
    void OnBootAnswer();
    void OnBootWait();
    void EndSwitch(bool bOk);
    void StartTransfer();
    void EndSending();
    void ShowWarning(
        const QString& strTitle, const QString& strText, const QString& strDetail = QString());
    // Sets a button's text and keeps its source text for a change of language.
    void SetButtonText(QAbstractButton* pButton, const char*& pHeld, const char* pSource);

    Ui::ServoUpdateWidget* ui;
    QSerialPort* m_pSerialPort;
    YmodemFileTransmit* m_pTransmit;
    // The wait for the drive's answer to the switch, then for the rest of its echo.
    QTimer* m_pBootTimer;
    QByteArray m_baBootAnswer;
    int m_nBootEchoSize = 0; // bytes of echo to read whole (0: nothing was written)
    // Source texts the buttons were given in code (null: the form's own).
    const char* m_pComText = nullptr;
    const char* m_pTransmitText = nullptr;
    bool m_bPortOpen = false;
    bool m_bSwitching = false;
    bool m_bSending = false;
    QString m_strBootAddr;
    QString m_strBootValue;
};

#endif // SERVOUPDATEWIDGET_H
