#include "servocanbus.h"

#include <QTimer>

ServoCanbus::ServoCanbus(QObject* parent)
    : QObject(parent)
    , m_vecReceive(size_t(kReceiveCapacity))
{
    m_pPollTimer = new QTimer(this);
    connect(m_pPollTimer, &QTimer::timeout, this, &ServoCanbus::OnTimeWork);
    m_pPollTimer->start(kPollMs);
}

ServoCanbus::~ServoCanbus()
{
    CloseCan();
}

void ServoCanbus::SetAdapter(std::unique_ptr<CanAdapter> pAdapter)
{
    CloseCan();
    m_bCanOpened = false;
    m_pAdapter = std::move(pAdapter);
}

CanAdapter* ServoCanbus::Adapter()
{
    if (!m_pAdapter)
        m_pAdapter = CreateCanAdapter(ReadCanSettings());
    return m_pAdapter.get();
}

bool ServoCanbus::OpenCan(int nDevIndex, int nKbps)
{
    CanRateToTiming(nKbps, m_stuInitConfig.nTiming0, m_stuInitConfig.nTiming1);
    // Already open: the adapter is not set up again; the new rate is only kept.
    // The open adapter stays addressed, so that sends and the close still reach it.
    if (m_bCanOpened)
        return true;
    m_nDevIndex = quint32(nDevIndex);
    CanAdapter* pAdapter = Adapter();
    if (pAdapter->OpenDevice(kDevType, m_nDevIndex, 0) != 1)
        return false;
    // From here a close is needed to release the adapter, even if a step fails.
    m_bCanOpened = true;
    if (pAdapter->ClearBuffer(kDevType, m_nDevIndex, kCanIndex) != 1)
        return false;
    if (pAdapter->InitCan(kDevType, m_nDevIndex, kCanIndex, m_stuInitConfig) != 1)
        return false;
    return pAdapter->StartCan(kDevType, m_nDevIndex, kCanIndex) == 1;
}

bool ServoCanbus::CloseCan()
{
    if (!m_bCanOpened || !m_pAdapter)
        return false;
    m_pAdapter->ResetCan(kDevType, m_nDevIndex, kCanIndex);
    if (m_pAdapter->CloseDevice(kDevType, m_nDevIndex) == 0)
        return false;
    m_bCanOpened = false;
    return true;
}

bool ServoCanbus::IsCanOpen() const
{
    return m_bCanOpened;
}

bool ServoCanbus::SendFrame(const QCanBusFrame& frame)
{
    if (!m_bCanOpened || !m_pAdapter)
        return false;
    STU_CAN_OBJ stuObj;
    stuObj.nId = frame.frameType() == QCanBusFrame::ErrorFrame ? 0 : frame.frameId();
    stuObj.nExternFlag = frame.hasExtendedFrameFormat() ? 1 : 0;
    const QByteArray baPayload = frame.payload();
    stuObj.nDataLen = quint8(qMin(baPayload.size(), 8));
    for (int i = 0; i < stuObj.nDataLen; ++i)
        stuObj.abData[i] = quint8(baPayload.at(i));
    return m_pAdapter->Transmit(kDevType, m_nDevIndex, kCanIndex, &stuObj, 1) != 0;
}

int ServoCanbus::FindUsbCount()
{
    STU_CAN_BOARD_INFO aInfo[kMaxAdapters];
    const quint32 nFound = Adapter()->FindUsbDevice(aInfo, kMaxAdapters);
    const int nRecords = int(qMin<quint32>(nFound, kMaxAdapters));
    int nCount = 0;
    for (int i = 0; i < nRecords; ++i) {
        if (!CleanSerialNumber(aInfo[i]).isEmpty())
            ++nCount;
    }
    return nCount;
}

QByteArray ServoCanbus::CleanSerialNumber(const STU_CAN_BOARD_INFO& stuInfo)
{
    QByteArray baSerial(stuInfo.szSerialNum, int(sizeof(stuInfo.szSerialNum)));
    baSerial.replace('\0', QByteArray());
    baSerial.replace('?', QByteArray());
    return baSerial;
}

QCanBusFrame ServoCanbus::RecordToFrame(const STU_CAN_OBJ& stuObj)
{
    const int nLen = qMin<int>(stuObj.nDataLen, 8);
    // The constructor marks identifiers above 0x7FF as extended and makes the
    // frame invalid above 0x1FFFFFFF; the record's own flags are not used.
    QCanBusFrame frame(stuObj.nId, QByteArray(reinterpret_cast<const char*>(stuObj.abData), nLen));
    frame.setFrameType(QCanBusFrame::DataFrame);
    return frame;
}

void ServoCanbus::OnTimeWork()
{
    // A receiver may run a nested event loop (a message box); the buffer must
    // not be refilled while this poll is still handing its frames out.
    if (m_bPolling || !m_pAdapter)
        return;
    m_bPolling = true;
    const quint32 nReceived = m_pAdapter->Receive(
        kDevType, m_nDevIndex, kCanIndex, m_vecReceive.data(), kReceiveCapacity, 0);
    // 0 is nothing; anything beyond the buffer is the library's failure value.
    if (nReceived >= 1 && nReceived <= quint32(kReceiveCapacity)) {
        for (quint32 i = 0; i < nReceived; ++i)
            emit sigReceiveData_ByCan(RecordToFrame(m_vecReceive[i]));
    }
    m_bPolling = false;
}
