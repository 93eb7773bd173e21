#ifndef SERVOCANBUS_H
#define SERVOCANBUS_H

#include "canadapter.h"

#include <QCanBusFrame>
#include <QObject>

#include <memory>
#include <vector>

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

    // The adapter behind the link. Without one set, the first use picks it
    // from sysConfig.ini (section "Can"). Setting one closes the link first.
    void SetAdapter(std::unique_ptr<CanAdapter> pAdapter);
    CanAdapter* Adapter();

    const STU_CAN_INIT_CONFIG& InitConfig() const { return m_stuInitConfig; }
    int DevIndex() const { return int(m_nDevIndex); }

    static constexpr quint32 kDevType = 4;
    static constexpr quint32 kCanIndex = 0;
    static constexpr int kReceiveCapacity = 2000;
    static constexpr int kMaxAdapters = 5;
    static constexpr int kPollMs = 30;

    // Frame for the manager from one received record.
    static QCanBusFrame RecordToFrame(const STU_CAN_OBJ& stuObj);
    // An adapter's serial number without NUL and "?" characters.
    static QByteArray CleanSerialNumber(const STU_CAN_BOARD_INFO& stuInfo);

signals:
    void sigReceiveData_ByCan(QCanBusFrame baData);

public slots:
    void OnTimeWork();

private:
    QTimer* m_pPollTimer = nullptr;
    bool m_bCanOpened = false;
    bool m_bPolling = false;
    quint32 m_nDevIndex = 0;
    STU_CAN_INIT_CONFIG m_stuInitConfig;
    std::vector<STU_CAN_OBJ> m_vecReceive;
    std::unique_ptr<CanAdapter> m_pAdapter;
};

#endif // SERVOCANBUS_H
