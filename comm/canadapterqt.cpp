#include "canadapterqt.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QTimer>
#include <QVariant>

CanAdapterQt::CanAdapterQt(const QString& strPlugin, const QString& strServer, QObject* parent)
    : CanAdapter(parent)
    , m_strPlugin(strPlugin)
    , m_strServer(strServer)
{
    while (m_strServer.endsWith(QLatin1Char('/')))
        m_strServer.chop(1);
    m_pConnectTimer = new QTimer(this);
    m_pConnectTimer->setSingleShot(true);
    connect(m_pConnectTimer, &QTimer::timeout, this, &CanAdapterQt::OnConnectTimeout);
}

CanAdapterQt::~CanAdapterQt()
{
    DropDevice();
}

void CanAdapterQt::DropDevice()
{
    m_pConnectTimer->stop();
    if (!m_pDevice)
        return;
    // The device's own signals must not reach this object while it goes.
    m_pDevice->disconnect(this);
    if (m_pDevice->state() != QCanBusDevice::UnconnectedState)
        m_pDevice->disconnectDevice();
    m_pDevice.reset();
}

QString CanAdapterQt::InterfaceName(quint32 nDevIndex) const
{
    const QString strName = QStringLiteral("can%1").arg(nDevIndex);
    if (m_strServer.isEmpty())
        return strName;
    return m_strServer + QLatin1Char('/') + strName;
}

bool CanAdapterQt::Open(quint32 nDevIndex, const STU_CAN_INIT_CONFIG& stuInit)
{
    if (m_pDevice && GetState() != Closed)
        return true;
    DropDevice(); // a device that lost its connection
    // Only interfaces the plugin reports: adapter n exists when canN does.
    const QString strName = QStringLiteral("can%1").arg(nDevIndex);
    bool bFound = false;
    const auto infos = QCanBus::instance()->availableDevices(m_strPlugin);
    for (const QCanBusDeviceInfo& info : infos)
        bFound = bFound || info.name() == strName;
    if (!bFound) {
        SetError(tr("%1 没有接口 %2").arg(m_strPlugin, strName));
        return false;
    }
    QString strError;
    QCanBusDevice* pDevice
        = QCanBus::instance()->createDevice(m_strPlugin, InterfaceName(nDevIndex), &strError);
    if (!pDevice) {
        SetError(QStringLiteral("%1 %2: %3").arg(m_strPlugin, InterfaceName(nDevIndex), strError));
        return false;
    }
    m_pDevice.reset(pDevice);
    m_nDevIndex = nDevIndex;
    m_nBitRate = CanTimingToRate(stuInit.nTiming0, stuInit.nTiming1) * 1000;
    // Only socketcan can set a rate, and only while the interface is down and
    // the user may change it; otherwise the interface keeps the rate it was
    // brought up with.
    if (m_nBitRate > 0 && m_strPlugin == QLatin1String("socketcan"))
        m_pDevice->setConfigurationParameter(QCanBusDevice::BitRateKey, m_nBitRate);
    connect(m_pDevice.get(), &QCanBusDevice::framesReceived, this, &CanAdapterQt::OnFramesReceived);
    connect(m_pDevice.get(), &QCanBusDevice::stateChanged, this,
        [this](QCanBusDevice::CanBusDeviceState state) { OnDeviceState(int(state)); });
    connect(
        m_pDevice.get(), &QCanBusDevice::errorOccurred, this, [this](QCanBusDevice::CanBusError) {
            if (m_pDevice)
                SetError(m_pDevice->errorString());
        });
    if (!m_pDevice->connectDevice()) {
        const QString strWhy = m_pDevice->errorString();
        DropDevice();
        SetError(QStringLiteral("%1 %2: %3").arg(m_strPlugin, InterfaceName(nDevIndex), strWhy));
        SetState(Closed);
        return false;
    }
    OnDeviceState(int(m_pDevice->state()));
    // virtualcan connects over TCP: the outcome comes with a state change, or not at all.
    if (GetState() == Opening)
        m_pConnectTimer->start(m_nConnectWaitMs);
    return GetState() != Closed;
}

void CanAdapterQt::OnDeviceState(int nState)
{
    switch (QCanBusDevice::CanBusDeviceState(nState)) {
    case QCanBusDevice::ConnectedState:
        m_pConnectTimer->stop();
        SetState(Opened);
        break;
    case QCanBusDevice::ConnectingState:
        SetState(Opening);
        break;
    case QCanBusDevice::UnconnectedState:
    case QCanBusDevice::ClosingState:
        if (GetState() == Opening) {
            // The plugin gave up connecting.
            const QString strWhy = m_pDevice ? m_pDevice->errorString() : QString();
            SetError(tr("%1 %2 未连接 %3")
                         .arg(m_strPlugin, InterfaceName(m_nDevIndex), strWhy)
                         .trimmed());
        }
        if (QCanBusDevice::CanBusDeviceState(nState) == QCanBusDevice::UnconnectedState) {
            m_pConnectTimer->stop();
            SetState(Closed);
        }
        break;
    }
}

void CanAdapterQt::OnConnectTimeout()
{
    if (GetState() != Opening)
        return;
    SetError(tr("%1 %2 在 %3 ms 内未连接")
                 .arg(m_strPlugin, InterfaceName(m_nDevIndex))
                 .arg(m_nConnectWaitMs));
    DropDevice();
    SetState(Closed);
}

bool CanAdapterQt::Close()
{
    if (!m_pDevice)
        return false;
    DropDevice();
    SetState(Closed);
    return true;
}

bool CanAdapterQt::Send(const QCanBusFrame& frame)
{
    if (!m_pDevice || !IsOpen())
        return false;
    return m_pDevice->writeFrame(frame);
}

bool CanAdapterQt::IsForwarded(const QCanBusFrame& frame)
{
    return frame.isValid()
        && (frame.frameType() == QCanBusFrame::DataFrame
            || frame.frameType() == QCanBusFrame::RemoteRequestFrame);
}

void CanAdapterQt::OnFramesReceived()
{
    // A receiver may run a nested event loop; the frames still waiting are
    // taken by the loop below, in order, not by a second one inside it.
    if (m_bDelivering)
        return;
    m_bDelivering = true;
    while (m_pDevice && m_pDevice->framesAvailable() > 0) {
        const QCanBusFrame frame = m_pDevice->readFrame();
        if (IsForwarded(frame))
            emit sigFrameReceived(frame);
        else if (frame.frameType() == QCanBusFrame::ErrorFrame)
            SetError(tr("CAN 总线错误 0x%1").arg(int(frame.error()), 0, 16));
    }
    m_bDelivering = false;
}

QList<QByteArray> CanAdapterQt::FindAdapters(int nMax)
{
    // Adapter numbers are interface numbers: can0, can1, ... while present.
    QStringList names;
    const auto infos = QCanBus::instance()->availableDevices(m_strPlugin);
    for (const QCanBusDeviceInfo& info : infos)
        names << info.name();
    QList<QByteArray> listSerials;
    for (int n = 0; n < nMax && names.contains(QStringLiteral("can%1").arg(n)); ++n)
        listSerials.append(QStringLiteral("%1-can%2").arg(m_strPlugin).arg(n).toLatin1());
    return listSerials;
}
