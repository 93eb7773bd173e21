#ifndef SERVOCANBUS_H
#define SERVOCANBUS_H

#include "canadapter.h"
#include "servolink.h"

#include <QCanBusFrame>

#include <memory>

// The CAN link: one USB-CAN adapter channel. Requests go out as data frames
// with identifier 0x008; the drive answers on 0x009 and streams oscilloscope
// samples on 0x010 to 0x017. Lives on the GUI thread, like its adapter.
class ServoCanbus : public ServoLink
{
    Q_OBJECT
public:
    explicit ServoCanbus(QObject* parent = nullptr);
    ~ServoCanbus() override;

    // CAN identifiers: requests, replies, and the oscilloscope's sample frames.
    static constexpr quint32 kRequestId = 0x008;
    static constexpr quint32 kReplyId = 0x009;
    static constexpr quint32 kSampleFirstId = 0x010;
    static constexpr quint32 kSampleLastId = 0x017;
    static constexpr int kMaxAdapters = 5;

    // ServoLink: strPort is unused, nSpeed is kbit/s.
    int CommMode() const override;
    bool Open(const QString& strPort, int nSpeed, int nDevIndex) override;
    void Close() override { CloseCan(); }
    // Sends baFrame as the data field of a request frame.
    void Send(const QByteArray& baFrame) override;
    int CountDevices() override { return FindUsbCount(); }
    void RequestTimedOut() override;

    // Opens adapter nDevIndex at nKbps (the panel's rates; any other keeps the
    // previous timing). Already open (or opening): true, the adapter is not set
    // up again and the new rate is only kept.
    bool OpenCan(int nDevIndex, int nKbps);
    bool CloseCan();
    bool IsCanOpen() const { return IsOpen(); }
    bool SendFrame(const QCanBusFrame& frame);
    // Adapters present (at most 5) whose serial number has anything but NUL and "?".
    int FindUsbCount();

    // The adapter behind the link. Without one set, the first use picks it
    // from sysConfig.ini (section "Can"). Setting one closes the link first.
    void SetAdapter(std::unique_ptr<CanAdapter> pAdapter);
    CanAdapter* Adapter();

    const STU_CAN_INIT_CONFIG& InitConfig() const { return m_stuInitConfig; }
    int DevIndex() const { return int(m_nDevIndex); }

    // How the manager takes a received frame: a reply (Packet Reply), a sample
    // frame (Sample), or nothing of its own (-1: error frames, other identifiers).
    static int Classify(const QCanBusFrame& frame);
    // An adapter's serial number without NUL and "?" characters.
    static QByteArray CleanSerialNumber(const QByteArray& baSerial);

signals:
    // Every data frame the adapter received, as it came.
    void sigReceiveData_ByCan(QCanBusFrame baData);

private:
    void OnAdapterFrame(const QCanBusFrame& frame);
    void Attach(CanAdapter* pAdapter);
    void FollowAdapterState();

    quint32 m_nDevIndex = 0;
    STU_CAN_INIT_CONFIG m_stuInitConfig;
    std::unique_ptr<CanAdapter> m_pAdapter;
};

#endif // SERVOCANBUS_H
