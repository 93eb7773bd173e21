#ifndef SERVOUPDATEWIDGET_H
#define SERVOUPDATEWIDGET_H

#include "ymodemfiletransmit.h"

#include <QSerialPort>
#include <QWidget>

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

signals:
    void signalClose();

private slots:
    void on_comButton_clicked();
    void on_transmitBrowse_clicked();
    void on_transmitButton_clicked();
    void on_checkBox_stateChanged(int arg1);
    void transmitProgress(int progress);
    void transmitStatus(YmodemFileTransmit::Status status);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The open-file dialog; returns an empty text when cancelled.
    virtual QString GetOpenFileName();

private:
    void ReadBootloaderEntry();
    bool SwitchToBootloader();
    void EndSending();
    void ShowWarning(
        const QString& strTitle, const QString& strText, const QString& strDetail = QString());

    Ui::ServoUpdateWidget* ui;
    QSerialPort* m_pSerialPort;
    YmodemFileTransmit* m_pTransmit;
    bool m_bPortOpen = false;
    bool m_bSending = false;
    QString m_strBootAddr;
    QString m_strBootValue;
};

#endif // SERVOUPDATEWIDGET_H
