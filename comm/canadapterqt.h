#ifndef CANADAPTERQT_H
#define CANADAPTERQT_H

#include "canadapter.h"

#include <QString>

#include <memory>

class QCanBusDevice;
class QCanBusFrame;

// A CAN interface reached through a Qt Serial Bus plugin: "socketcan" (adapter n
// is the Linux interface canN, brought up by the user at the bus rate) or
// "virtualcan" (the simulated drive and the tests; adapter n is channel canN of
// the virtual bus).
class CanAdapterQt : public CanAdapter
{
public:
    // strServer (virtualcan only): "tcp://HOST:PORT"; empty: the plugin's default.
    explicit CanAdapterQt(const QString& strPlugin, const QString& strServer = QString());
    ~CanAdapterQt() override;

    QString Plugin() const { return m_strPlugin; }
    // Interface name handed to the plugin for adapter nDevIndex.
    QString InterfaceName(quint32 nDevIndex) const;
    // The device while open (for tests and diagnostics); null otherwise.
    QCanBusDevice* Device() const { return m_pDevice.get(); }
    // Bit rate in bit/s asked of the plugin by the last InitCan; 0 when unknown.
    int RequestedBitRate() const { return m_nBitRate; }
    // How long StartCan waits for an asynchronous plugin to connect.
    void SetConnectWait(int nMs) { m_nConnectWaitMs = nMs; }

    QString Name() const override { return m_strPlugin; }
    quint32 OpenDevice(quint32 nDevType, quint32 nDevIndex, quint32 nReserved) override;
    quint32 CloseDevice(quint32 nDevType, quint32 nDevIndex) override;
    quint32 InitCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        const STU_CAN_INIT_CONFIG& stuInit) override;
    quint32 ClearBuffer(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 StartCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 ResetCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 Transmit(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        const STU_CAN_OBJ* pSend, quint32 nCount) override;
    quint32 Receive(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex, STU_CAN_OBJ* pReceive,
        quint32 nCapacity, qint32 nWaitMs) override;
    quint32 FindUsbDevice(STU_CAN_BOARD_INFO* pInfo, int nCapacity) override;

    // Conversions between the library's frame record and Qt's frame. A frame
    // that is not a data or remote frame gives false.
    static bool FrameToRecord(const QCanBusFrame& frame, STU_CAN_OBJ& stuObj);
    static QCanBusFrame RecordToFrame(const STU_CAN_OBJ& stuObj);

private:
    bool IsMine(quint32 nDevIndex) const;
    bool IsConnected() const;
    void Disconnect();

    QString m_strPlugin;
    QString m_strServer;
    std::unique_ptr<QCanBusDevice> m_pDevice;
    quint32 m_nDevIndex = 0;
    int m_nBitRate = 0;
    int m_nConnectWaitMs = 2000;
};

#endif // CANADAPTERQT_H
