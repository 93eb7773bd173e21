#include "canadapterqt.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <cstring>

CanAdapterQt::CanAdapterQt(const QString& strPlugin, const QString& strServer)
    : m_strPlugin(strPlugin)
    , m_strServer(strServer)
{
    while (m_strServer.endsWith(QLatin1Char('/')))
        m_strServer.chop(1);
}

CanAdapterQt::~CanAdapterQt()
{
    Disconnect();
}

void CanAdapterQt::Disconnect()
{
    if (m_pDevice && m_pDevice->state() != QCanBusDevice::UnconnectedState)
        m_pDevice->disconnectDevice();
}

QString CanAdapterQt::InterfaceName(quint32 nDevIndex) const
{
    const QString strName = QStringLiteral("can%1").arg(nDevIndex);
    if (m_strServer.isEmpty())
        return strName;
    return m_strServer + QLatin1Char('/') + strName;
}

bool CanAdapterQt::IsMine(quint32 nDevIndex) const
{
    return m_pDevice && nDevIndex == m_nDevIndex;
}

bool CanAdapterQt::IsConnected() const
{
    return m_pDevice && m_pDevice->state() == QCanBusDevice::ConnectedState;
}

quint32 CanAdapterQt::OpenDevice(quint32, quint32 nDevIndex, quint32)
{
    if (m_pDevice)
        return 0;
    // Only interfaces the plugin reports: adapter n exists when canN does.
    const QString strName = QStringLiteral("can%1").arg(nDevIndex);
    bool bFound = false;
    const auto infos = QCanBus::instance()->availableDevices(m_strPlugin);
    for (const QCanBusDeviceInfo& info : infos)
        bFound = bFound || info.name() == strName;
    if (!bFound)
        return 0;
    QString strError;
    QCanBusDevice* pDevice
        = QCanBus::instance()->createDevice(m_strPlugin, InterfaceName(nDevIndex), &strError);
    if (!pDevice) {
        qWarning() << "CAN:" << m_strPlugin << InterfaceName(nDevIndex) << strError;
        return 0;
    }
    m_pDevice.reset(pDevice);
    m_nDevIndex = nDevIndex;
    m_nBitRate = 0;
    return 1;
}

quint32 CanAdapterQt::CloseDevice(quint32, quint32 nDevIndex)
{
    if (!IsMine(nDevIndex))
        return 0;
    Disconnect();
    m_pDevice.reset();
    return 1;
}

quint32 CanAdapterQt::InitCan(
    quint32, quint32 nDevIndex, quint32, const STU_CAN_INIT_CONFIG& stuInit)
{
    if (!IsMine(nDevIndex))
        return 0;
    const int nKbps = CanTimingToRate(stuInit.nTiming0, stuInit.nTiming1);
    m_nBitRate = nKbps * 1000;
    // Only socketcan can set a rate, and only while the interface is down and
    // the user may change it; otherwise the interface keeps the rate it was
    // brought up with.
    if (m_nBitRate > 0 && m_strPlugin == QLatin1String("socketcan"))
        m_pDevice->setConfigurationParameter(QCanBusDevice::BitRateKey, m_nBitRate);
    return 1;
}

quint32 CanAdapterQt::ClearBuffer(quint32, quint32 nDevIndex, quint32)
{
    if (!IsMine(nDevIndex))
        return 0;
    if (IsConnected())
        m_pDevice->readAllFrames();
    return 1;
}

quint32 CanAdapterQt::StartCan(quint32, quint32 nDevIndex, quint32)
{
    if (!IsMine(nDevIndex))
        return 0;
    if (IsConnected())
        return 1;
    if (m_pDevice->state() == QCanBusDevice::UnconnectedState && !m_pDevice->connectDevice()) {
        qWarning() << "CAN:" << m_strPlugin << InterfaceName(nDevIndex) << m_pDevice->errorString();
        return 0;
    }
    if (m_pDevice->state() == QCanBusDevice::ConnectingState) {
        // virtualcan connects over TCP: frames written before it is up are lost.
        QEventLoop loop;
        QObject::connect(m_pDevice.get(), &QCanBusDevice::stateChanged, &loop,
            [&loop](QCanBusDevice::CanBusDeviceState state) {
                if (state != QCanBusDevice::ConnectingState)
                    loop.quit();
            });
        QTimer::singleShot(m_nConnectWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!IsConnected()) {
        qWarning() << "CAN:" << m_strPlugin << InterfaceName(nDevIndex) << "not connected"
                   << m_pDevice->errorString();
        Disconnect();
        return 0;
    }
    return 1;
}

quint32 CanAdapterQt::ResetCan(quint32, quint32 nDevIndex, quint32)
{
    if (!IsMine(nDevIndex))
        return 0;
    Disconnect();
    return 1;
}

quint32 CanAdapterQt::Transmit(
    quint32, quint32 nDevIndex, quint32, const STU_CAN_OBJ* pSend, quint32 nCount)
{
    if (!IsMine(nDevIndex) || !IsConnected() || !pSend)
        return 0;
    quint32 nSent = 0;
    for (quint32 i = 0; i < nCount; ++i) {
        if (m_pDevice->writeFrame(RecordToFrame(pSend[i])))
            ++nSent;
    }
    return nSent;
}

quint32 CanAdapterQt::Receive(
    quint32, quint32 nDevIndex, quint32, STU_CAN_OBJ* pReceive, quint32 nCapacity, qint32)
{
    if (!IsMine(nDevIndex) || !IsConnected() || !pReceive)
        return kCanReceiveFailed;
    quint32 nCount = 0;
    while (nCount < nCapacity && m_pDevice->framesAvailable() > 0) {
        // Bus error reports have no place in the adapter's record: dropped.
        if (FrameToRecord(m_pDevice->readFrame(), pReceive[nCount]))
            ++nCount;
    }
    return nCount;
}

quint32 CanAdapterQt::FindUsbDevice(STU_CAN_BOARD_INFO* pInfo, int nCapacity)
{
    // Adapter numbers are interface numbers: count can0, can1, ... while present.
    QStringList names;
    const auto infos = QCanBus::instance()->availableDevices(m_strPlugin);
    for (const QCanBusDeviceInfo& info : infos)
        names << info.name();
    quint32 nCount = 0;
    while (names.contains(QStringLiteral("can%1").arg(nCount))) {
        if (pInfo && int(nCount) < nCapacity) {
            STU_CAN_BOARD_INFO& stu = pInfo[nCount];
            stu = STU_CAN_BOARD_INFO();
            const QByteArray baName
                = QStringLiteral("%1-can%2").arg(m_strPlugin).arg(nCount).toLatin1();
            std::memcpy(stu.szSerialNum, baName.constData(),
                size_t(qMin(baName.size(), int(sizeof(stu.szSerialNum)))));
        }
        ++nCount;
    }
    return nCount;
}

bool CanAdapterQt::FrameToRecord(const QCanBusFrame& frame, STU_CAN_OBJ& stuObj)
{
    if (!frame.isValid()
        || (frame.frameType() != QCanBusFrame::DataFrame
            && frame.frameType() != QCanBusFrame::RemoteRequestFrame))
        return false;
    stuObj = STU_CAN_OBJ();
    stuObj.nId = frame.frameId();
    const QCanBusFrame::TimeStamp stamp = frame.timeStamp();
    // The library counts time in units of 0.1 ms.
    stuObj.nTimeStamp = quint32(stamp.seconds() * 10000 + stamp.microSeconds() / 100);
    stuObj.nTimeFlag = 1;
    stuObj.nRemoteFlag = frame.frameType() == QCanBusFrame::RemoteRequestFrame ? 1 : 0;
    stuObj.nExternFlag = frame.hasExtendedFrameFormat() ? 1 : 0;
    const QByteArray baPayload = frame.payload();
    stuObj.nDataLen = quint8(qMin(baPayload.size(), 8));
    std::memcpy(stuObj.abData, baPayload.constData(), stuObj.nDataLen);
    return true;
}

QCanBusFrame CanAdapterQt::RecordToFrame(const STU_CAN_OBJ& stuObj)
{
    const int nLen = qMin<int>(stuObj.nDataLen, 8);
    QCanBusFrame frame(stuObj.nId,
        QByteArray(reinterpret_cast<const char*>(stuObj.abData), stuObj.nRemoteFlag ? 0 : nLen));
    if (stuObj.nExternFlag)
        frame.setExtendedFrameFormat(true);
    if (stuObj.nRemoteFlag)
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    return frame;
}
