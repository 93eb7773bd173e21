/*
 * Plays the drive end of a serial line on a thread of its own. Run polls the pty master, collects
 * bytes, cuts complete Modbus RTU requests by length and records them. It then wakes
 * WaitForRequests and calls Answer, which builds the reply from the rule or the register map,
 * shapes it and paces it to the baud rate. m_mutex guards the rule, registers, shapes and recorded
 * requests, while baud, station and the stop flag are atomics. Stop joins the thread.
 */
#include "drivepeer.h"

#include "ptypair.h"
#include "servoframe.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// A request that stops half-way is dropped after this much silence.
constexpr qint64 kStaleRequestNs = 100'000'000;
// The last stretch before a reply is due is waited out awake.
constexpr qint64 kSpinNs = 80'000;
}

DrivePeer::DrivePeer(PtyPair& pty, bool bStart)
    : m_pty(pty)
{
    if (bStart)
        Start();
}

DrivePeer::~DrivePeer()
{
    Stop();
}

void DrivePeer::Start()
{
    // Start does nothing while the thread runs; after Stop has joined it, Start launches a new
    // one.
    if (m_thread.joinable())
        return;
    m_bStop = false;
    m_thread = std::thread([this] { Run(); });
}

void DrivePeer::Stop()
{
    // Run checks the flag once per loop, so Stop returns within one 20 ms poll plus any reply
    // still being paced.
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void DrivePeer::SetRule(Rule rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rule = std::move(rule);
}

void DrivePeer::SetRegister(quint16 nAddr, quint16 nValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hashRegs.insert(nAddr, nValue);
}

quint16 DrivePeer::Register(quint16 nAddr) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hashRegs.value(nAddr, 0);
}

void DrivePeer::SetBaud(int nBaud)
{
    m_nBaud = nBaud;
}

void DrivePeer::SetShape(const Shape& shape)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shape = shape;
}

void DrivePeer::PushShape(const Shape& shape)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listNextShapes.append(shape);
}

QList<QByteArray> DrivePeer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listRequests;
}

int DrivePeer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listRequests.size();
}

void DrivePeer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listRequests.clear();
}

bool DrivePeer::WaitForRequests(int nCount, int nWaitMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Run appends under the same mutex and then notifies. The wait returns false if fewer than
    // nCount requests arrive in time.
    return m_cvRequest.wait_for(
        lock, std::chrono::milliseconds(nWaitMs), [&] { return m_listRequests.size() >= nCount; });
}

QByteArray DrivePeer::ReadReply(const QList<quint16>& listValues)
{
    QByteArray ba;
    ba.append(char(0x01));
    ba.append(char(0x03));
    ba.append(char(listValues.size() * 2));
    for (quint16 v : listValues) {
        // High byte first: 0x1234 is sent as 0x12, 0x34.
        ba.append(char(v >> 8));
        ba.append(char(v & 0xFF));
    }
    AppendCrc16(ba);
    return ba;
}

QByteArray DrivePeer::EchoReply(const QByteArray& baRequest)
{
    // The first six bytes are station, function, address and value or count, which is the reply
    // for functions 6 and 16.
    QByteArray ba = baRequest.left(6);
    AppendCrc16(ba);
    return ba;
}

QByteArray DrivePeer::AnswerFromRegisters(const QByteArray& baRequest)
{
    // A short request or one with a bad CRC gets no reply.
    if (baRequest.size() < 8 || !CheckCrc16(baRequest))
        return {};
    const auto u8 = [&](int i) { return quint8(baRequest.at(i)); };
    const quint16 nAddr = quint16((u8(2) << 8) | u8(3));
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (u8(1)) {
    case 3: {
        const int nCount = (u8(4) << 8) | u8(5);
        QList<quint16> listValues;
        for (int i = 0; i < nCount; ++i)
            listValues.append(m_hashRegs.value(quint16(nAddr + i), 0));
        return ReadReply(listValues);
    }
    case 6:
        m_hashRegs.insert(nAddr, quint16((u8(4) << 8) | u8(5)));
        return EchoReply(baRequest);
    case 16:
        // Byte 6 is the byte count, so two registers need 7 + 4 + 2 CRC = 13 bytes. Only the first
        // two values are stored.
        if (baRequest.size() < 13)
            return {};
        m_hashRegs.insert(nAddr, quint16((u8(7) << 8) | u8(8)));
        m_hashRegs.insert(quint16(nAddr + 1), quint16((u8(9) << 8) | u8(10)));
        return EchoReply(baRequest);
    default:
        return {};
    }
}

qint64 DrivePeer::NowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void DrivePeer::SleepUntil(qint64 nDeadlineNs)
{
    // Sleep to just short of the deadline and spin the rest: a thread woken from
    // sleep is often tens of microseconds late, a real line never is.
    const qint64 nWakeNs = nDeadlineNs - kSpinNs;
    timespec ts {};
    ts.tv_sec = time_t(nWakeNs / 1'000'000'000);
    ts.tv_nsec = long(nWakeNs % 1'000'000'000);
    // If the wake time has already passed, the sleep is skipped and the rest is spun. A sleep cut
    // short by a signal is restarted.
    if (nWakeNs > NowNs())
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) { }
    while (NowNs() < nDeadlineNs) { }
}

bool DrivePeer::WriteAll(const char* pData, int nLen)
{
    return m_pty.Write(QByteArray::fromRawData(pData, nLen));
}

void DrivePeer::Answer(const QByteArray& baRequest, qint64 nArrivedNs)
{
    Rule rule;
    Shape shape;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        rule = m_rule;
        // A pushed shape is used up by each answered request, even one whose reply turns out empty
        // or withheld.
        shape = m_listNextShapes.isEmpty() ? m_shape : m_listNextShapes.takeFirst();
    }
    // The rule runs outside the lock, so it may call SetRegister or AnswerFromRegisters, which
    // lock m_mutex themselves.
    const QByteArray baReply = rule ? rule(baRequest) : AnswerFromRegisters(baRequest);
    if (shape.bWithhold || baReply.isEmpty())
        return;
    QByteArray baOut = baReply;
    // A corrupt index outside the reply is ignored.
    if (shape.nCorruptAt >= 0 && shape.nCorruptAt < baOut.size())
        baOut[shape.nCorruptAt] = char(baOut.at(shape.nCorruptAt) ^ 0xFF);

    // Time of one byte on the line (start, 8 data, stop bit), 0 when unpaced.
    const int nBaud = m_nBaud;
    // At 9600 baud a byte takes 10e9 / 9600 ≈ 1.04 ms.
    const qint64 nByteNs = nBaud > 0 ? 10'000'000'000LL / nBaud : 0;
    const int nSplit
        = (shape.nSplitAt > 0 && shape.nSplitAt < baOut.size()) ? shape.nSplitAt : baOut.size();
    // The request crossed the line before it came in; the reply crosses it now.
    qint64 nDue
        = nArrivedNs + qint64(shape.nDelayMs) * 1'000'000 + nByteNs * (baRequest.size() + nSplit);
    // For an 8-byte read request and a 9-byte reply at 9600 baud with no delay, the first write is
    // due (8 + 9) × 1.04 ≈ 17.7 ms after the request arrived.
    if (nDue > NowNs())
        SleepUntil(nDue);
    WriteAll(baOut.constData(), nSplit);
    if (nSplit < baOut.size()) {
        // The second part is timed from the end of the first part, not from the request.
        nDue
            = NowNs() + qint64(shape.nSplitPauseMs) * 1'000'000 + nByteNs * (baOut.size() - nSplit);
        SleepUntil(nDue);
        WriteAll(baOut.constData() + nSplit, baOut.size() - nSplit);
    }
}

void DrivePeer::Run()
{
    // Keep the pacing close to the line's own timing.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    const int nFd = m_pty.MasterFd();
    QByteArray baIn;
    qint64 nLastByteNs = 0;
    char buf[512];
    while (!m_bStop) {
        pollfd pfd { nFd, POLLIN, 0 };
        // The 20 ms timeout lets the stop flag and the stale check run while no bytes arrive.
        const int nReady = ::poll(&pfd, 1, 20);
        if (nReady > 0 && (pfd.revents & POLLIN)) {
            const ssize_t n = ::read(nFd, buf, sizeof buf);
            if (n > 0) {
                baIn.append(buf, int(n));
                // The time of the last chunk read counts as the arrival time of every request cut
                // from it.
                nLastByteNs = NowNs();
            }
        } else if (nReady > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            // Nobody on the other end: do not spin.
            ::usleep(5000);
        }
        // A partial request left silent for more than 100 ms is dropped, so the next request
        // starts clean.
        if (!baIn.isEmpty() && NowNs() - nLastByteNs > kStaleRequestNs)
            baIn.clear();
        // Cut complete requests from the stream.
        for (;;) {
            // Bytes are dropped until one matches the station, which resynchronises after noise or
            // requests meant for other stations.
            while (!baIn.isEmpty() && quint8(baIn.at(0)) != m_nStation)
                baIn.remove(0, 1);
            if (baIn.size() < 2)
                break;
            int nLen = 8;
            if (quint8(baIn.at(1)) == 0x10) {
                if (baIn.size() < 7)
                    break;
                // Function 16 carries its byte count at index 6: four data bytes give 9 + 4 = 13.
                nLen = 9 + quint8(baIn.at(6));
            }
            if (baIn.size() < nLen)
                break;
            const QByteArray baRequest = baIn.left(nLen);
            baIn.remove(0, nLen);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_listRequests.append(baRequest);
            }
            m_cvRequest.notify_all();
            // The reply is sent on this thread, so reading pauses while it is paced, and several
            // requests already buffered are answered in turn.
            Answer(baRequest, nLastByteNs);
        }
    }
}
