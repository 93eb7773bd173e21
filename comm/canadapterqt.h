#ifndef CANADAPTERQT_H
#define CANADAPTERQT_H

#include "canadapter.h"

#include <QString>

#include <memory>

class QCanBusDevice;
class QTimer;

// A CAN interface reached through a Qt Serial Bus plugin: "socketcan" (adapter n
// is the Linux interface canN, brought up by the user at the bus rate) or
// "virtualcan" (the simulated drive and the tests; adapter n is channel canN of
// the virtual bus). The plugin delivers frames and state changes as signals;
// virtualcan connects over TCP, so its open finishes later (state Opening).
class CanAdapterQt : public CanAdapter
{
    Q_OBJECT
public:
    // strServer (virtualcan only): "tcp://HOST:PORT"; empty: the plugin's default.
    explicit CanAdapterQt(
        const QString& strPlugin, const QString& strServer = QString(), QObject* parent = nullptr);
    ~CanAdapterQt() override;

    QString Plugin() const { return m_strPlugin; }
    // Interface name handed to the plugin for adapter nDevIndex.
    QString InterfaceName(quint32 nDevIndex) const;
    // The device while open (for tests and diagnostics); null otherwise.
    QCanBusDevice* Device() const { return m_pDevice.get(); }
    // Bit rate in bit/s asked of the plugin by the last open; 0 when unknown.
    int RequestedBitRate() const { return m_nBitRate; }
    // How long an open may stay in the Opening state before it counts as failed.
    void SetConnectWait(int nMs) { m_nConnectWaitMs = nMs; }

    QString Name() const override { return m_strPlugin; }
    bool Open(quint32 nDevIndex, const STU_CAN_INIT_CONFIG& stuInit) override;
    bool Close() override;
    bool Send(const QCanBusFrame& frame) override;
    QList<QByteArray> FindAdapters(int nMax) override;

    // Whether a frame from the plugin is handed on: data and remote frames are,
    // bus error reports are not (they become an error text).
    static bool IsForwarded(const QCanBusFrame& frame);

private:
    void OnFramesReceived();
    void OnDeviceState(int nState);
    void OnConnectTimeout();
    void DropDevice();

    QString m_strPlugin;
    QString m_strServer;
    std::unique_ptr<QCanBusDevice> m_pDevice;
    QTimer* m_pConnectTimer = nullptr;
    quint32 m_nDevIndex = 0;
    int m_nBitRate = 0;
    int m_nConnectWaitMs = 2000;
    bool m_bDelivering = false;
};

#endif // CANADAPTERQT_H
