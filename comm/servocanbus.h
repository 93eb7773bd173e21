#ifndef SERVOCANBUS_H
#define SERVOCANBUS_H

#include <QCanBusFrame>
#include <QObject>

class QTimer;

// The CAN link: one USB-CAN adapter channel, polled every 30 ms.
class ServoCanbus : public QObject
{
    Q_OBJECT
public:
    explicit ServoCanbus(QObject* parent = nullptr);
    ~ServoCanbus() override;

    bool OpenCan(int nDevIndex, int nKbps);
    bool CloseCan();
    bool IsCanOpen() const;
    bool SendFrame(const QCanBusFrame& frame);
    int FindUsbCount();

signals:
    void sigReceiveData_ByCan(QCanBusFrame baData);

public slots:
    void OnTimeWork();

private:
    QTimer* m_pPollTimer = nullptr;
    bool m_bCanOpened = false;
};

#endif // SERVOCANBUS_H
