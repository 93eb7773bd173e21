#ifndef DEVICEWIDGET_H
#define DEVICEWIDGET_H

#include "busscan.h"
#include "serialline.h"
#include "servodatactl.h"
#include "servorecords.h"

#include <QWidget>

class BusSearchDialog;
class QComboBox;
class QLabel;

namespace Ui {
class DeviceWidget;
}

// The "设备连接" window: model, link type, port and speed; connects and
// disconnects through the servo manager and remembers a good choice in
// sysConfig.ini. A new one is opened each time; it deletes itself when closed.
class DeviceWidget : public QWidget
{
    Q_OBJECT
public:
    // stuServoInfo: the connection the main window remembers, restored in the lists.
    explicit DeviceWidget(const STU_SERVO_COMM& stuServoInfo, QWidget* parent = nullptr);
    ~DeviceWidget() override;

    // The number handed to the link for a speed entry: kbit/s on CAN ("33.3K bps" gives 33),
    // bit/s on the serial link.
    static int SpeedFromText(const QString& strText, bool bCan);

    static const QStringList& SerialSpeeds();
    static const QStringList& CanSpeeds();

    // The station and framing chosen in the panel.
    STU_SERIAL_LINE ChosenSerialLine() const;

signals:
    void sigServoManageInfo(STU_SERVO_COMM sServoInfo);
    void sigServoState(bool bState);
    // The bus search window is open (modal) and runs until it closes.
    void sigSearchOpened(BusSearchDialog* pDialog);

public slots:
    void slot_ConnectState(bool CState);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_pushBtn_DeviceSwitch_clicked();
    void on_comBox_Model_currentIndexChanged(int index);
    void on_comBox_Type_currentIndexChanged(int index);
    void on_pushBtn_Search_clicked();

private:
    void FillBaud();
    void FillPorts();
    void ShowSerialLine(const STU_SERIAL_LINE& stuLine);
    // A drive the bus search found: its station, framing and speed into the panel.
    void FillFound(const STU_BUS_DRIVE& stuDrive);
    // The station and framing controls belong to the serial link only.
    void ShowSerialControls();
    void SetCommMode();
    static void SelectText(QComboBox* pBox, const QString& strText);
    // The register asked to tell whether a drive answers (empty: the model has none).
    static QString ProbeAddress();
    void WriteConfig(const STU_SERVO_COMM& stuInfo);
    void ShowLoadErrors(const QList<STU_MODEL_FILE_ERROR>& listErrors);
    // The texts set in code, in the interface's language.
    void RetranslateTexts();
    void ShowOnline(bool bOnline);

    // The window's size without the load errors below the button.
    static constexpr int kWidth = 388;
    static constexpr int kHeight = 420;

    Ui::DeviceWidget* ui;
    STU_SERVO_COMM m_stuServoInfo;
    int m_nLastModel = 0;
    int m_nLastType = 0;
    // Whether the button offers to disconnect.
    bool m_bOnline = false;
    QList<STU_MODEL_FILE_ERROR> m_listLoadErrors;
    QLabel* m_pLabelLoadError = nullptr;
};

#endif // DEVICEWIDGET_H
