/*
 * Bridges the simulated drive onto a CAN bus. Request frames are filtered and decoded as
 * Modbus-style read and write functions, then handed to SimCore. Each reply passes through fault
 * injection and gets a delay, then waits in a time-ordered out list. A 1 ms precise timer moves
 * due frames to the adapter. When SimCore starts a stream, the drive repeats its ask until the
 * tool answers at kAnswerAddr; only after that are due samples turned into frames. m_nBusFreeNs
 * estimates how busy the bus is, so sample sets can be skipped when it falls behind.
 */
#include "simcandrive.h"

#include "canadapterqt.h"

#include <QCanBusFrame>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

namespace {
// Nanoseconds per millisecond, the unit of NowNs and of every not-before time here.
constexpr qint64 kMs = 1000000;
constexpr int kConnectWaitMs = 5000;
constexpr int kAskRepeatMs = 500;
// Sample sets are dropped while the bus is this far behind (the signal runs on).
constexpr qint64 kBusBacklogNs = 20 * kMs;
}

SimCanDrive::SimCanDrive(const SimRegisters& regs, const SimOptions& opts, QObject* parent)
    : QObject(parent)
    , m_opts(opts)
    , m_rng(opts.nSeed)
{
    // The core's stream signals drive the ask handshake and the sample frames below.
    m_pCore = new SimCore(regs, opts, this);
    connect(m_pCore, &SimCore::sigStreamStarted, this, &SimCanDrive::OnStreamStarted);
    connect(m_pCore, &SimCore::sigStreamStopped, this, &SimCanDrive::OnStreamStopped);
    connect(m_pCore, &SimCore::sigStreamTick, this, &SimCanDrive::OnStreamTick);

    // The drain timer runs only while frames are queued; OnDrain stops it once the list is empty.
    m_pDrain = new QTimer(this);
    m_pDrain->setTimerType(Qt::PreciseTimer);
    m_pDrain->setInterval(1);
    connect(m_pDrain, &QTimer::timeout, this, &SimCanDrive::OnDrain);

    m_pAskTimer = new QTimer(this);
    // The ask frame is repeated at this interval for as long as no answer has arrived.
    m_pAskTimer->setInterval(kAskRepeatMs);
    connect(m_pAskTimer, &QTimer::timeout, this, &SimCanDrive::OnAskTick);
}

SimCanDrive::~SimCanDrive()
{
    if (m_pAdapter)
        m_pAdapter->Close();
}

bool SimCanDrive::Open(const QString& strBackend, const QString& strServer,
    const QString& strChannel, QString* pStrError)
{
    auto fail = [pStrError](const QString& strWhy) {
        if (pStrError)
            *pStrError = strWhy;
        return false;
    };
    if (strBackend != QLatin1String("virtualcan") && strBackend != QLatin1String("socketcan"))
        return fail(
            QStringLiteral("unknown CAN backend %1 (virtualcan or socketcan)").arg(strBackend));
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^can(\\d{1,2})$")).match(strChannel);
    if (!match.hasMatch())
        return fail(QStringLiteral("the channel must be can0, can1, ... (got %1)").arg(strChannel));
    // The index is the channel's digits, so "can1" gives 1; "can123" already failed the
    // one-or-two-digit pattern.
    m_nDevIndex = match.captured(1).toUInt();

    auto pQt = std::make_unique<CanAdapterQt>(strBackend, strServer);
    pQt->SetConnectWait(kConnectWaitMs);
    // Timing bytes of no known rate: the interface keeps the rate it was brought up with.
    STU_CAN_INIT_CONFIG stuInit;
    stuInit.nTiming0 = 0xFF;
    stuInit.nTiming1 = 0xFF;
    if (!pQt->Open(m_nDevIndex, stuInit))
        return fail(pQt->ErrorString());
    // The nested loop quits on the first state change of any kind, so the IsOpen check below
    // decides success.
    if (pQt->GetState() == CanAdapter::Opening) {
        // The simulator has nothing else to do until it is on the bus.
        QEventLoop loop;
        connect(pQt.get(), &CanAdapter::sigStateChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!pQt->IsOpen())
        return fail(QStringLiteral("cannot connect to %1: %2")
                        .arg(pQt->InterfaceName(m_nDevIndex), pQt->ErrorString()));
    // Incoming frames are wired only after a successful open; on failure the local unique_ptr
    // destroys the adapter.
    connect(pQt.get(), &CanAdapter::sigFrameReceived, this, &SimCanDrive::OnFrameReceived);
    m_pAdapter = std::move(pQt);
    return true;
}

void SimCanDrive::OnFrameReceived(const QCanBusFrame& frame)
{
    // Only standard-format data frames on kRequestId are served, and payload beyond 8 bytes is
    // ignored.
    if (frame.frameId() != kRequestId || frame.frameType() != QCanBusFrame::DataFrame
        || frame.hasExtendedFrameFormat())
        return;
    Handle(frame.payload().left(8));
}

QByteArray SimCanDrive::Refusal(int nFunc, int nCode) const
{
    // Three bytes, for example function 0x06 with code 2 gives 01 86 02.
    QByteArray baReply;
    baReply.append(char(0x01));
    baReply.append(char((nFunc | 0x80) & 0xFF));
    baReply.append(char(nCode));
    return baReply;
}

void SimCanDrive::Handle(const QByteArray& baData)
{
    // 01 func addrHi addrLo valHi valLo 00 00; another slave address gets no answer.
    if (baData.size() < 6 || quint8(baData.at(0)) != 0x01)
        return;
    // Only requests addressed to slave 1 are counted.
    ++m_stats.nRequests;
    const int nFunc = quint8(baData.at(1));
    const quint16 nAddr = quint16((quint8(baData.at(2)) << 8) | quint8(baData.at(3)));
    const quint16 nWord = quint16((quint8(baData.at(4)) << 8) | quint8(baData.at(5)));
    // The echo is the six request bytes plus two zeros, always 8 bytes.
    QByteArray baEcho = baData.left(6);
    baEcho.append(2, '\0');

    switch (nFunc) {
    case 0x03: {
        // Two registers and the two CRC places fill the 8 bytes of a frame.
        if (nWord > 2) {
            Reply(Refusal(nFunc, SimCore::kExcValue));
            return;
        }
        QVector<quint16> vecValues;
        const int nExc = m_pCore->Read(nAddr, nWord, vecValues);
        if (nExc != SimCore::kExcNone) {
            Reply(Refusal(nFunc, nExc));
            return;
        }
        QByteArray baReply;
        baReply.append(char(0x01));
        baReply.append(char(0x03));
        baReply.append(char(nWord * 2));
        for (quint16 v : qAsConst(vecValues)) {
            baReply.append(char(v >> 8));
            baReply.append(char(v & 0xFF));
        }
        baReply.append(2, '\0'); // where the serial link has its CRC
        Reply(baReply.left(8));
        return;
    }
    case 0x06: {
        const int nExc = m_pCore->Write(nAddr, { nWord });
        if (nExc != SimCore::kExcNone) {
            Reply(Refusal(nFunc, nExc));
            return;
        }
        // The reply is queued before AfterWrite, because a start command leads through
        // sigStreamStarted to the ask frame, which must follow the echo in the out list.
        Reply(baEcho);
        m_pCore->AfterWrite(nAddr, 1);
        return;
    }
    case 0x10: {
        // Only the low 16 bits of the value travel: a 32-bit value is widened.
        QVector<quint16> vecValues { nWord };
        const SimRegisters& regs = m_pCore->Registers();
        if (regs.map32Signed.contains(nAddr)) {
            const bool bSigned = regs.map32Signed.value(nAddr);
            // For example nWord 0xFFFE at a signed 32-bit address gives {0xFFFE, 0xFFFF}; at an
            // unsigned one it gives {0xFFFE, 0x0000}.
            vecValues.append(bSigned && (nWord & 0x8000) ? quint16(0xFFFF) : quint16(0));
        }
        const int nExc = m_pCore->Write(nAddr, vecValues);
        if (nExc != SimCore::kExcNone) {
            Reply(Refusal(nFunc, nExc));
            return;
        }
        QByteArray baReply = baData.left(4);
        baReply.append(char(0x00));
        // The count is 1, or 2 when the value was widened.
        baReply.append(char(vecValues.size()));
        baReply.append(2, '\0');
        Reply(baReply);
        m_pCore->AfterWrite(nAddr, vecValues.size());
        return;
    }
    case kScopeCanRequestFunc:
        // An answer restarts the sample clock only while one is awaited, so sample 0 falls due
        // from this moment; the echo is sent either way.
        if (nAddr == kAnswerAddr && m_bAwaitAnswer) {
            m_bAwaitAnswer = false;
            m_pAskTimer->stop();
            m_pCore->RestartSampleClock();
        }
        Reply(baEcho);
        return;
    default:
        Reply(Refusal(nFunc, SimCore::kExcFunction));
        return;
    }
}

void SimCanDrive::Reply(const QByteArray& baReply)
{
    // The bus itself would catch a flipped bit: a corrupted reply is a drive that answers wrongly.
    QByteArray baOut = baReply;
    // A dropped reply sends nothing; a corrupted one goes out with one flipped bit.
    if (!ApplyReplyFaults(m_opts, m_rng, m_stats, baOut))
        return;
    Send(kReplyId, baOut, ReplyDelayNs(m_opts, m_rng, m_stats));
}

qint64 SimCanDrive::FrameNs(int nBytes) const
{
    // A standard data frame: 47 bits of frame and 8 per data byte, about a fifth more
    // for stuffing.
    const qint64 nBits = (47 + 8 * qint64(nBytes)) * 12 / 10;
    // For example 8 bytes gives 111 bits, times 1.2 = 133; at 500 kbps that is 266000 ns. qMax
    // keeps a zero rate from dividing by zero.
    return nBits * 1000000 / qMax(1, m_opts.nCanKbps);
}

void SimCanDrive::Send(quint32 nId, const QByteArray& baData, qint64 nDelayNs)
{
    const qint64 nNow = m_pCore->NowNs();
    // A frame is never due before the last queued one, so the list stays FIFO. For example, if the
    // last frame is due at now + 5 ms, a zero-delay frame also gets now + 5 ms.
    qint64 nBase = nNow;
    if (!m_listOut.isEmpty())
        nBase = qMax(nBase, m_listOut.last().nNotBeforeNs);
    // Bus time accumulates: each frame starts when the bus is free or at its own due time,
    // whichever is later, and adds its own duration.
    m_nBusFreeNs = qMax(m_nBusFreeNs, nBase + nDelayNs) + FrameNs(baData.size());
    OutFrame frame;
    frame.nId = nId;
    frame.baData = baData;
    frame.nNotBeforeNs = nBase + nDelayNs;
    m_listOut.append(frame);
    if (!m_pDrain->isActive())
        m_pDrain->start();
    // Draining at once lets zero-delay frames leave without waiting for a timer tick.
    OnDrain();
}

void SimCanDrive::OnDrain()
{
    const qint64 nNow = m_pCore->NowNs();
    while (!m_listOut.isEmpty() && m_listOut.first().nNotBeforeNs <= nNow) {
        const OutFrame frame = m_listOut.takeFirst();
        // Without an adapter, due frames are discarded so that the list still empties.
        if (!m_pAdapter)
            continue;
        m_pAdapter->Send(QCanBusFrame(frame.nId, frame.baData.left(8)));
    }
    if (m_listOut.isEmpty())
        m_pDrain->stop();
}

void SimCanDrive::OnStreamStarted()
{
    // Samples wait until the tool has answered the drive's ask.
    m_bAwaitAnswer = true;
    // The first ask goes out at once; the timer repeats it.
    OnAskTick();
    m_pAskTimer->start();
}

void SimCanDrive::OnStreamStopped()
{
    m_bAwaitAnswer = false;
    m_pAskTimer->stop();
}

void SimCanDrive::OnAskTick()
{
    if (!m_bAwaitAnswer)
        return;
    Send(kSampleId, QByteArray::fromHex("0165010100000000"), 0);
}

void SimCanDrive::OnStreamTick()
{
    if (m_bAwaitAnswer)
        return;
    qint64 nSample = 0;
    // Skipped sample sets still use up their sample numbers, so the signal keeps running while the
    // bus catches up.
    while (m_pCore->TakeDueSample(nSample)) {
        // For example, if the bus is busy until 25 ms from now, this sample set is skipped.
        if (m_nBusFreeNs - m_pCore->NowNs() > kBusBacklogNs)
            continue;
        const QByteArray baFrame
            = BuildScopeCanFrame(m_pCore->StreamChannels(), m_pCore->SampleValues(nSample));
        // Sample n goes out on identifier 0x010 + n mod 8, so 9 uses 0x011.
        Send(kSampleId + quint32(nSample % 8), baFrame, 0);
        ++m_stats.nSampleSets;
    }
}
