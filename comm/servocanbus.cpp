/*
 * Connects the servo manager to a CAN adapter. Opening turns the kbit/s rate into the adapter's
 * two timing values and opens the chosen device index. Send puts each request into a data frame on
 * the request identifier. Each frame the adapter delivers is logged, emitted as it came, then
 * classified as a reply or a sample frame. The adapter is owned here and, without SetAdapter,
 * built from the CAN settings on first use. Whichever adapter is installed has its frame, state
 * and error signals attached, and FollowAdapterState copies its state onto the link.
 */
#include "servocanbus.h"

#include "servolog.h"
#include "servorecords.h"

ServoCanbus::ServoCanbus(QObject* parent)
    : ServoLink(parent)
{
}

ServoCanbus::~ServoCanbus()
{
    // CloseCan does nothing when the link is already closed or has no adapter.
    CloseCan();
}

int ServoCanbus::CommMode() const
{
    return COMM_CANBUS;
}

void ServoCanbus::SetAdapter(std::unique_ptr<CanAdapter> pAdapter)
{
    // The current adapter is closed while its signals are still connected, so its state change is
    // followed before it is detached.
    CloseCan();
    if (m_pAdapter)
        m_pAdapter->disconnect(this);
    m_pAdapter = std::move(pAdapter);
    if (m_pAdapter)
        Attach(m_pAdapter.get());
    // No state signal comes from attaching, so the new adapter's state (Closed when none was
    // given) is read here.
    FollowAdapterState();
}

CanAdapter* ServoCanbus::Adapter()
{
    if (!m_pAdapter) {
        // The adapter built here stays until SetAdapter replaces it.
        m_pAdapter = CreateCanAdapter(ReadCanSettings());
        Attach(m_pAdapter.get());
    }
    return m_pAdapter.get();
}

void ServoCanbus::Attach(CanAdapter* pAdapter)
{
    connect(pAdapter, &CanAdapter::sigFrameReceived, this, &ServoCanbus::OnAdapterFrame);
    connect(pAdapter, &CanAdapter::sigStateChanged, this, &ServoCanbus::FollowAdapterState);
    connect(pAdapter, &CanAdapter::sigErrorOccurred, this, &ServoCanbus::SetLastError);
}

void ServoCanbus::FollowAdapterState()
{
    // Without an adapter the link can only be Closed.
    if (!m_pAdapter) {
        SetState(Closed);
        return;
    }
    switch (m_pAdapter->GetState()) {
    case CanAdapter::Opened:
        SetState(Opened);
        break;
    case CanAdapter::Opening:
        SetState(Opening);
        break;
    case CanAdapter::Closed:
        SetState(Closed);
        break;
    }
}

bool ServoCanbus::Open(const QString& strPort, int nSpeed, int nDevIndex)
{
    Q_UNUSED(strPort)
    return OpenCan(nDevIndex, nSpeed);
}

bool ServoCanbus::OpenCan(int nDevIndex, int nKbps)
{
    CanRateToTiming(nKbps, m_stuInitConfig.nTiming0, m_stuInitConfig.nTiming1);
    // Already open: the adapter is not set up again; the new rate is only kept.
    // The open adapter stays addressed, so that sends and the close still reach it.
    if (GetState() != Closed)
        return true;
    // The index is stored only for a fresh open, so DevIndex reports the one actually opened.
    m_nDevIndex = quint32(nDevIndex);
    // The old text is cleared so that LastError after a failed open gives only this attempt's
    // reason, which the adapter's error signal sets.
    ClearLastError();
    CanAdapter* pAdapter = Adapter();
    const bool bOk = pAdapter->Open(m_nDevIndex, m_stuInitConfig);
    // The adapter may report Opening rather than Opened, and the link takes that state as it is.
    FollowAdapterState();
    if (bOk)
        LogNote(QStringLiteral("opened %1 adapter %2 at %3 kbit/s")
                    .arg(pAdapter->Name())
                    .arg(nDevIndex)
                    .arg(nKbps));
    return bOk;
}

bool ServoCanbus::CloseCan()
{
    // Returning false on a closed link, or on one without an adapter, means nothing is logged.
    if (GetState() == Closed || !m_pAdapter)
        return false;
    const bool bOk = m_pAdapter->Close();
    FollowAdapterState();
    if (bOk)
        LogNote(QStringLiteral("closed"));
    return bOk;
}

void ServoCanbus::Send(const QByteArray& baFrame)
{
    // The data field goes out unchanged on identifier 0x008; for example, the 8 bytes of
    // BuildCanData become the frame's payload.
    QCanBusFrame frame(kRequestId, baFrame);
    frame.setFrameType(QCanBusFrame::DataFrame);
    const bool bSent = SendFrame(frame);
    // Only a frame the adapter accepted waits for a reply; a reply frame or RequestTimedOut clears
    // the flag.
    if (bSent && m_pAdapter)
        m_pAdapter->SetReplyAwaited(true);
    emit sigWritten(bSent);
}

void ServoCanbus::RequestTimedOut()
{
    if (m_pAdapter)
        m_pAdapter->SetReplyAwaited(false);
}

bool ServoCanbus::SendFrame(const QCanBusFrame& frame)
{
    // Refused while Opening as well as Closed, so nothing goes out before the open is over.
    if (!IsOpen() || !m_pAdapter)
        return false;
    LogTraffic(TrafficLogger::Out, frame.payload(), frame.frameId());
    return m_pAdapter->Send(frame);
}

int ServoCanbus::FindUsbCount()
{
    int nCount = 0;
    // Only serials with characters left after cleaning count; a serial made only of NUL bytes is
    // not counted.
    for (const QByteArray& baSerial : Adapter()->FindAdapters(kMaxAdapters)) {
        if (!CleanSerialNumber(baSerial).isEmpty())
            ++nCount;
    }
    return nCount;
}

QByteArray ServoCanbus::CleanSerialNumber(const QByteArray& baSerial)
{
    QByteArray baClean = baSerial;
    // For example, the bytes A, B, '?' and NUL come out as "AB".
    baClean.replace('\0', QByteArray());
    baClean.replace('?', QByteArray());
    return baClean;
}

int ServoCanbus::Classify(const QCanBusFrame& frame)
{
    // Error frames are never a reply or a sample.
    if (frame.frameType() == QCanBusFrame::ErrorFrame)
        return -1;
    const quint32 nId = frame.frameId();
    if (nId == kReplyId)
        return Reply;
    // The range is inclusive: identifier 0x012 gives Sample, and 0x018 gives -1.
    if (nId >= kSampleFirstId && nId <= kSampleLastId)
        return Sample;
    return -1;
}

void ServoCanbus::OnAdapterFrame(const QCanBusFrame& frame)
{
    // Every frame is logged and emitted before classification, including frames dropped below.
    LogTraffic(TrafficLogger::In, frame.payload(), frame.frameId());
    emit sigReceiveData_ByCan(frame);
    const int nPacket = Classify(frame);
    // A reply ends the wait that Send marked; sample frames leave it set.
    if (nPacket == Reply && m_pAdapter)
        m_pAdapter->SetReplyAwaited(false);
    if (nPacket < 0) {
        qCDebug(lcServoComm) << "CAN frame of no use:" << Qt::hex << frame.frameId()
                             << frame.payload().toHex(' ');
        return;
    }
    emit sigReceived(frame.payload(), nPacket);
}
