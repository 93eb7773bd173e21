/*
 * Serves one or more simulated drives over a pseudo-terminal or a real serial port, framing Modbus
 * RTU requests by their length or by the 3.5-character silence. Each whole frame goes to the
 * SimCore of its station, and the reply passes through the shared fault injection and delay before
 * it is queued. The drain timer writes queued output at its due time; on a paced line that is the
 * moment the last byte would have crossed the wire. Capture sample sets join the same queue. A
 * write to the boot-loader switch turns the line into a YMODEM receiver that stores one firmware
 * file per batch and then returns to Modbus.
 */
#include "simdrive.h"

#include "servoconv.h"
#include "servoframe.h"
#include "ymodemblock.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The YMODEM control characters the boot loader reads and sends; CRC_C asks the sender for CRC-16
// blocks.
constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char CRC_C = 'C';
// Times are kept in nanoseconds of m_clock; timer intervals round up with (ns + kMs - 1) / kMs, so
// 1750000 ns becomes a 2 ms timer.
constexpr qint64 kMs = 1000000;
// OnStreamTick stops adding sample sets once this many bytes of any kind wait in the output queue.
constexpr int kStreamBacklog = 2048; // bytes of samples the line may have queued
}

// Builds one core for each distinct station from 1 to 247, skipping duplicates and other numbers,
// and writes the station into its station register so the core reports its own address. When no
// listed station is valid, a single core serves station 1. m_pCore starts at the first entry of
// the map.
SimDrive::SimDrive(const SimRegisters& regs, const SimOptions& opts, QObject* parent)
    : QObject(parent)
    , m_opts(opts)
    , m_rng(opts.nSeed)
{
    m_clock.start();
    for (int nStation : opts.listStations) {
        if (nStation < 1 || nStation > 247 || m_mapCores.contains(nStation))
            continue;
        auto* pCore = new SimCore(regs, opts, this);
        if (regs.nStationAddr >= 0)
            pCore->Registers().Set(quint16(regs.nStationAddr), quint16(nStation));
        connect(pCore, &SimCore::sigStreamTick, this, &SimDrive::OnStreamTick);
        connect(pCore, &SimCore::sigBootRequested, this, &SimDrive::EnterBoot);
        m_mapCores.insert(nStation, pCore);
    }
    if (m_mapCores.isEmpty()) {
        m_pCore = new SimCore(regs, opts, this);
        connect(m_pCore, &SimCore::sigStreamTick, this, &SimDrive::OnStreamTick);
        connect(m_pCore, &SimCore::sigBootRequested, this, &SimDrive::EnterBoot);
        m_mapCores.insert(1, m_pCore);
    }
    m_pCore = m_mapCores.first();
    // Precise 1 ms timer that runs only while output or echoes are queued; OnDrain stops it when
    // both queues are empty.
    m_pDrain = new QTimer(this);
    m_pDrain->setTimerType(Qt::PreciseTimer);
    m_pDrain->setInterval(1);
    connect(m_pDrain, &QTimer::timeout, this, &SimDrive::OnDrain);
    // Single-shot timer that ends a frame once the line has been quiet for SilenceNs after the
    // last byte.
    m_pSilence = new QTimer(this);
    m_pSilence->setTimerType(Qt::PreciseTimer);
    m_pSilence->setSingleShot(true);
    connect(m_pSilence, &QTimer::timeout, this, &SimDrive::OnSilence);

    // The boot loader's 50 ms tick resends C, drops stalled packets and gives up after 60 s
    // without progress.
    m_pBootTimer = new QTimer(this);
    m_pBootTimer->setInterval(50);
    connect(m_pBootTimer, &QTimer::timeout, this, &SimDrive::OnBootTick);
}

SimDrive::~SimDrive()
{
    if (m_nMaster >= 0)
        ::close(m_nMaster);
    if (m_nSlave >= 0)
        ::close(m_nSlave);
}

// Opens a pseudo-terminal pair and puts both ends in raw mode, so no byte is translated; the tool
// opens the returned slave path while the simulator reads the master. On failure the error text
// comes from errno.
bool SimDrive::ServePty(QString* pStrSlavePath, QString* pStrError)
{
    char szName[256] = {};
    if (openpty(&m_nMaster, &m_nSlave, szName, nullptr, nullptr) != 0) {
        if (pStrError)
            *pStrError = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    termios tio {};
    for (int fd : { m_nMaster, m_nSlave }) {
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    // OnReadable reads until read returns nothing, which needs the master to be non-blocking.
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    m_pNotifier = new QSocketNotifier(m_nMaster, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &SimDrive::OnReadable);
    if (pStrSlavePath)
        *pStrSlavePath = QString::fromLocal8Bit(szName);
    return true;
}

// A real port takes its speed and framing from the options: parity 1 is even, 2 is odd and any
// other value none.
bool SimDrive::ServePort(const QString& strPort, QString* pStrError)
{
    m_pPort = new QSerialPort(strPort, this);
    if (!m_pPort->open(QIODevice::ReadWrite)) {
        if (pStrError)
            *pStrError = m_pPort->errorString();
        return false;
    }
    m_pPort->setBaudRate(m_opts.nBaud);
    m_pPort->setDataBits(QSerialPort::Data8);
    m_pPort->setParity(m_opts.nParity == 1 ? QSerialPort::EvenParity
            : m_opts.nParity == 2          ? QSerialPort::OddParity
                                           : QSerialPort::NoParity);
    m_pPort->setStopBits(m_opts.nStopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_pPort->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_pPort, &QSerialPort::readyRead, this, &SimDrive::OnReadable);
    return true;
}

// Collects every byte available now; OnSilence also calls it to pick up bytes the event loop has
// not yet delivered.
void SimDrive::OnReadable()
{
    QByteArray baData;
    if (m_pPort) {
        baData = m_pPort->readAll();
    } else {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_nMaster, buf, sizeof buf);
            if (n <= 0)
                break;
            baData.append(buf, int(n));
        }
    }
    if (!baData.isEmpty())
        Feed(baData);
}

// The time of the last input drives both the silence and the reply delay. In boot mode all bytes
// go to the YMODEM receiver. While a broken frame is being discarded, new bytes are dropped but
// still push the silence timer on, so the discard ends only after a real gap.
void SimDrive::Feed(const QByteArray& baData)
{
    m_nLastInNs = m_clock.nsecsElapsed();
    if (m_opts.bEcho)
        Echo(baData);
    if (m_eBoot != BootOff) {
        m_baIn.append(baData);
        BootFeed();
        return;
    }
    if (!m_bDiscard)
        m_baIn.append(baData);
    ParseRequests();
    if (m_bDiscard || !m_baIn.isEmpty())
        m_pSilence->start(int((SilenceNs() + kMs - 1) / kMs));
}

// Unpaced echoes go out at once. Paced ones are queued so each chunk arrives once its own bytes
// have crossed the line after the previous echo: 8 bytes at 115200 bit/s take 8 * 10 * 1e9 /
// 115200, about 694 us.
void SimDrive::Echo(const QByteArray& baData)
{
    m_stats.nEchoedBytes += baData.size();
    if (!m_opts.bPace) {
        WriteRaw(baData);
        return;
    }
    // The copy reaches the master as its own last byte crosses the line, whatever
    // the drive is sending at the time.
    OutItem item;
    item.baData = baData;
    const qint64 nStart
        = m_listEcho.isEmpty() ? m_nLastInNs : qMax(m_nLastInNs, m_listEcho.last().nNotBeforeNs);
    item.nNotBeforeNs = nStart + LineNs(baData.size());
    m_listEcho.append(item);
    if (!m_pDrain->isActive())
        m_pDrain->start();
}

// Counts 10 bits per byte whatever the parity setting; the qMax guards against a zero speed. At
// 9600 bit/s, 8 bytes take 8333333 ns.
qint64 SimDrive::LineNs(int nBytes) const
{
    return qint64(nBytes) * 10 * 1000000000LL / qMax(1, m_opts.nBaud);
}

qint64 SimDrive::SilenceNs() const
{
    // 3.5 characters of 11 bits (start, 8 data, parity or a second stop, stop),
    // as the standard counts them; a fixed 1.75 ms above 19200 bit/s.
    if (m_opts.nBaud > 19200)
        return 1750000;
    // 38.5 bit times written as 385e8 / baud: at 9600 bit/s this is 4010416 ns, about 4 ms.
    return 385LL * 100000000LL / qMax(1, m_opts.nBaud);
}

// Length of the request at the start of baIn as its header tells it: 0 while the
// header is incomplete, -1 for a function whose frame only the silence ends.
static int RequestLength(const QByteArray& baIn)
{
    // The function code is the second byte, so nothing is known before two bytes have arrived.
    if (baIn.size() < 2)
        return 0;
    switch (quint8(baIn.at(1))) {
    // Station, function, four bytes of address and value or count, and two of CRC make these
    // functions 8 bytes. Function 0x65 is framed here by its length, but Handle refuses it with
    // exception 1.
    case 0x03:
    case 0x06:
    case 0x65:
        return 8;
    // Seven header bytes, the byte count from byte 6 and two CRC bytes: two registers (byte count
    // 4) make 13 bytes.
    case 0x10:
        return baIn.size() < 7 ? 0 : 9 + quint8(baIn.at(6));
    default:
        return -1;
    }
}

// Takes whole frames off the front while their length is known, so several requests in one chunk
// are each dispatched. The loop also checks the boot state because a write handled by Dispatch can
// switch to the boot loader, which clears the buffer.
void SimDrive::ParseRequests()
{
    while (!m_bDiscard && !m_baIn.isEmpty() && m_eBoot == BootOff) {
        const int nLen = RequestLength(m_baIn);
        if (nLen <= 0 || m_baIn.size() < nLen)
            return; // more bytes, or the silence, will tell
        const QByteArray baFrame = m_baIn.left(nLen);
        if (!CheckCrc16(baFrame)) {
            // Whatever follows up to the silence is part of the same broken frame.
            ++m_stats.nBadCrc;
            // Dropping the buffer and discarding until the silence keeps the remains of a broken
            // frame from being parsed as a new request.
            m_baIn.clear();
            m_bDiscard = true;
            return;
        }
        m_baIn.remove(0, nLen);
        Dispatch(baFrame);
    }
}

// The boot loader has no silence framing. When the last byte came later than the timer was set
// for, the timer is started again for what is left of the gap.
void SimDrive::OnSilence()
{
    if (m_eBoot != BootOff)
        return;
    // Bytes already waiting came before the silence, though not yet read.
    OnReadable();
    if (m_baIn.isEmpty() && !m_bDiscard)
        return;
    const qint64 nLeft = m_nLastInNs + SilenceNs() - m_clock.nsecsElapsed();
    if (nLeft > 0) {
        m_pSilence->start(int((nLeft + kMs - 1) / kMs));
        return;
    }
    EndFrame();
}

// Frames of a known length are dispatched by ParseRequests once complete. Here such a frame can
// only be short or broken, so it gets no answer; a frame that fails its CRC is counted as bad.
void SimDrive::EndFrame()
{
    const QByteArray baFrame = m_baIn;
    const bool bDiscarded = m_bDiscard;
    m_baIn.clear();
    m_bDiscard = false;
    if (bDiscarded || baFrame.isEmpty())
        return;
    if (baFrame.size() < 4 || !CheckCrc16(baFrame)) {
        ++m_stats.nBadCrc;
        return;
    }
    // A function 3, 6, 16 or 101 frame shorter than its header says is malformed: no
    // answer. Any other function is a whole frame now and gets its exception.
    if (RequestLength(baFrame) < 0)
        Dispatch(baFrame);
}

// Five bytes: station, function with its top bit set (function 3 becomes 0x83), the code, and the
// CRC.
QByteArray SimDrive::Exception(int nStation, int nFunc, int nCode) const
{
    QByteArray baReply;
    baReply.append(char(nStation));
    baReply.append(char((nFunc | 0x80) & 0xFF));
    baReply.append(char(nCode));
    AppendCrc16(baReply);
    return baReply;
}

// Station 0 is a broadcast that every core carries out, with no reply and no count in nRequests.
// m_pCore is left on the core just addressed, which the stream tick and boot loader then use.
void SimDrive::Dispatch(const QByteArray& baFrame)
{
    // A master at another framing or speed garbles every character: nobody hears it.
    if (!LineMatches()) {
        ++m_stats.nFramingMismatches;
        return;
    }
    const quint8 nSlave = quint8(baFrame.at(0));
    if (nSlave == 0x00) {
        for (SimCore* pCore : qAsConst(m_mapCores)) {
            m_pCore = pCore;
            Handle(baFrame, true);
        }
        return;
    }
    SimCore* pCore = m_mapCores.value(nSlave);
    if (!pCore)
        return; // a station not on this line: silence
    m_pCore = pCore;
    ++m_stats.nRequests;
    Handle(baFrame, false);
}

// On a pseudo-terminal, compares the settings the tool gave the slave end with the options: stop
// bits, parity and, with bMatchSpeed, the output speed. If the settings cannot be read, the
// request is heard.
bool SimDrive::LineMatches() const
{
    if (m_pPort || m_nSlave < 0)
        return true; // a real port's UART checks the framing itself
    termios tio {};
    if (tcgetattr(m_nSlave, &tio) != 0)
        return true;
    if (bool(tio.c_cflag & CSTOPB) != (m_opts.nStopBits == 2))
        return false;
    // Linux keeps the odd flag of a pseudo-terminal but clears the parity
    // enable; where the enable is kept, it must match as well.
    if (bool(tio.c_cflag & PARODD) != (m_opts.nParity == 2))
        return false;
    if ((tio.c_cflag & PARENB) && m_opts.nParity == 0)
        return false;
    if (m_opts.bMatchSpeed) {
        // Maps option speeds to termios constants; a speed not in the list leaves nWanted at 0 and
        // skips the speed check.
        static const QList<QPair<int, speed_t>> s_listSpeeds { { 1200, B1200 }, { 2400, B2400 },
            { 4800, B4800 }, { 9600, B9600 }, { 19200, B19200 }, { 38400, B38400 },
            { 57600, B57600 }, { 115200, B115200 }, { 230400, B230400 } };
        speed_t nWanted = 0;
        for (const auto& pair : s_listSpeeds) {
            if (pair.first == m_opts.nBaud)
                nWanted = pair.second;
        }
        // Speeds without a constant (14400, 56000) are set as a custom rate that
        // the terminal does not keep: those are taken as they come.
        if (nWanted != 0 && cfgetospeed(&tio) != nWanted)
            return false;
    }
    return true;
}

// After a write, if the core's station register now holds another free station from 1 to 247, the
// core moves to that key and later requests must use the new address. When the value is invalid or
// already taken, the register keeps it but the core stays where it was.
void SimDrive::MoveStation(int nStation)
{
    SimCore* pCore = m_mapCores.value(nStation);
    const int nAddr = pCore ? pCore->Registers().nStationAddr : -1;
    if (nAddr < 0)
        return;
    const int nNew = pCore->Registers().Get(quint16(nAddr));
    if (nNew == nStation || nNew < 1 || nNew > 247 || m_mapCores.contains(nNew))
        return;
    m_mapCores.remove(nStation);
    m_mapCores.insert(nNew, pCore);
}

// The answer lambda suppresses every reply to a broadcast, exceptions included; the request length
// is passed on for pacing.
void SimDrive::Handle(const QByteArray& baFrame, bool bBroadcast)
{
    // A broadcast is carried out where it is a write, and never answered.
    const int nLen = baFrame.size();
    auto answer = [&](const QByteArray& baReply) {
        if (!bBroadcast)
            Reply(baReply, nLen);
    };
    const int nStation = quint8(baFrame.at(0));
    const int nFunc = quint8(baFrame.at(1));
    if (nFunc != 0x03 && nFunc != 0x06 && nFunc != 0x10) {
        answer(Exception(nStation, nFunc, SimCore::kExcFunction));
        return;
    }
    // Frames of these functions are 8 bytes or more (checked by their length).
    const quint16 nAddr = quint16((quint8(baFrame.at(2)) << 8) | quint8(baFrame.at(3)));
    const quint16 nWord = quint16((quint8(baFrame.at(4)) << 8) | quint8(baFrame.at(5)));
    switch (nFunc) {
    // A broadcast read is ignored. The reply carries the byte count, then each register high byte
    // first: two registers make a 9-byte reply.
    case 0x03: {
        if (bBroadcast)
            return;
        QVector<quint16> vecValues;
        const int nExc = m_pCore->Read(nAddr, nWord, vecValues);
        if (nExc != SimCore::kExcNone) {
            answer(Exception(nStation, nFunc, nExc));
            return;
        }
        QByteArray baReply;
        baReply.append(char(nStation));
        baReply.append(char(0x03));
        baReply.append(char(nWord * 2));
        for (quint16 v : qAsConst(vecValues)) {
            baReply.append(char(v >> 8));
            baReply.append(char(v & 0xFF));
        }
        AppendCrc16(baReply);
        answer(baReply);
        return;
    }
    // The reply is queued before AfterWrite, so it goes ahead of any stream or boot-loader output,
    // and before MoveStation, so it still carries the old station.
    case 0x06: {
        const int nExc = m_pCore->Write(nAddr, { nWord });
        if (nExc != SimCore::kExcNone) {
            answer(Exception(nStation, nFunc, nExc));
            return;
        }
        if (bBroadcast)
            ++m_stats.nBroadcasts;
        answer(baFrame); // the echo
        m_pCore->AfterWrite(nAddr, 1);
        if (!bBroadcast)
            MoveStation(nStation);
        return;
    }
    default: { // 0x10
        // The count must be 1 to 123 and match the byte count (2 registers need 4 bytes). The
        // length check in ParseRequests then guarantees every value byte is present.
        const int nCount = nWord;
        const int nBytes = quint8(baFrame.at(6));
        if (nCount < 1 || nCount > 123 || nBytes != nCount * 2) {
            answer(Exception(nStation, nFunc, SimCore::kExcValue));
            return;
        }
        QVector<quint16> vecValues;
        for (int i = 0; i < nCount; ++i)
            vecValues.append(
                quint16((quint8(baFrame.at(7 + 2 * i)) << 8) | quint8(baFrame.at(8 + 2 * i))));
        const int nExc = m_pCore->Write(nAddr, vecValues);
        if (nExc != SimCore::kExcNone) {
            answer(Exception(nStation, nFunc, nExc));
            return;
        }
        if (bBroadcast)
            ++m_stats.nBroadcasts;
        // The reply repeats station, function, address and count, the first six bytes of the
        // request, with a fresh CRC.
        QByteArray baReply = baFrame.left(6);
        AppendCrc16(baReply);
        answer(baReply);
        m_pCore->AfterWrite(nAddr, nCount);
        if (!bBroadcast)
            MoveStation(nStation);
        return;
    }
    }
}

// Every random draw comes from m_rng in a fixed order (faults, delay, split point, noise), so a
// given nSeed repeats the same run. The reply is timed from the request's last byte. At 115200
// bit/s, paced, an 8-byte request adds about 0.69 ms of line time plus 1.75 ms of silence to the
// turnaround.
void SimDrive::Reply(const QByteArray& baReply, int nRequestLen)
{
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    QByteArray baOut = baReply;
    if (!ApplyReplyFaults(m_opts, m_rng, m_stats, baOut))
        return;
    // The drive reacts after the request's last byte. On a paced line that byte
    // crosses the line only now (the request came in one piece), and the reply
    // starts no earlier than the 3.5-character silence after it.
    qint64 nAt = m_nLastInNs + ReplyDelayNs(m_opts, m_rng, m_stats);
    if (m_opts.bPace)
        nAt += LineNs(nRequestLen) + SilenceNs();
    if (m_opts.bSplit && baOut.size() > 1) {
        // The cut falls between 1 and size-1 bytes, so both writes are non-empty; the second is
        // due nSplitPauseMs after the first.
        const int nCut = 1 + int(m_rng() % quint32(baOut.size() - 1));
        EnqueueAt(baOut.left(nCut), nAt);
        Enqueue(baOut.mid(nCut), qint64(m_opts.nSplitPauseMs) * kMs);
        ++m_stats.nSplit;
    } else {
        EnqueueAt(baOut, nAt);
    }
    if (m_opts.dNoise > 0 && dist(m_rng) < m_opts.dNoise) {
        QByteArray baNoise;
        const int n = 1 + int(m_rng() % 4);
        for (int i = 0; i < n; ++i)
            baNoise.append(char(m_rng() & 0xFF));
        // Late enough to be no part of the reply.
        Enqueue(baNoise, 60 * kMs);
        ++m_stats.nNoise;
    }
}

// The delay counts from now or from the last queued item's due time, whichever is later, so items
// keep their order.
void SimDrive::Enqueue(const QByteArray& baData, qint64 nDelayNs)
{
    qint64 nBase = m_clock.nsecsElapsed();
    if (!m_listOut.isEmpty())
        nBase = qMax(nBase, m_listOut.last().nNotBeforeNs);
    EnqueueAt(baData, nBase + nDelayNs);
}

// The due time is never earlier than the previous item's, keeping the queue in order. Draining at
// once sends an item that is already due without waiting for the timer.
void SimDrive::EnqueueAt(const QByteArray& baData, qint64 nAtNs)
{
    OutItem item;
    item.baData = baData;
    item.nNotBeforeNs = nAtNs;
    if (!m_listOut.isEmpty())
        item.nNotBeforeNs = qMax(item.nNotBeforeNs, m_listOut.last().nNotBeforeNs);
    m_listOut.append(item);
    if (!m_pDrain->isActive())
        m_pDrain->start();
    OnDrain();
}

// The pseudo-terminal master is non-blocking, so partial writes are continued and EAGAIN is
// retried after 200 us; any other error drops the rest of the data.
void SimDrive::WriteRaw(const QByteArray& baData)
{
    if (m_pPort) {
        m_pPort->write(baData);
        return;
    }
    int nDone = 0;
    while (nDone < baData.size()) {
        const ssize_t n = ::write(m_nMaster, baData.constData() + nDone, baData.size() - nDone);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                usleep(200);
                continue;
            }
            return;
        }
        nDone += int(n);
    }
}

// Sleeps while more than 0.2 ms is left, waking 0.15 ms early, then busy-waits to the exact time:
// with 1 ms left it sleeps 850 us and spins the rest.
static void SpinUntil(const QElapsedTimer& clock, qint64 nNs)
{
    for (qint64 nLeft = nNs - clock.nsecsElapsed(); nLeft > 0; nLeft = nNs - clock.nsecsElapsed()) {
        if (nLeft > 200000)
            usleep(useconds_t((nLeft - 150000) / 1000));
    }
}

// When paced, the line is modelled as busy until m_nLineFreeNs, and each item ends one line time
// after it may start. An item ending more than 2 ms ahead waits for a later tick, so the spin
// blocks the event loop for at most about 2 ms per item.
void SimDrive::OnDrain()
{
    const qint64 nNow = m_clock.nsecsElapsed();
    while (!m_listEcho.isEmpty() && m_listEcho.first().nNotBeforeNs <= nNow)
        WriteRaw(m_listEcho.takeFirst().baData);
    while (!m_listOut.isEmpty()) {
        OutItem& item = m_listOut.first();
        if (item.nNotBeforeNs > nNow)
            break;
        if (!m_opts.bPace) {
            WriteRaw(item.baData);
            m_listOut.removeFirst();
            continue;
        }
        // Paced: an item reaches the tool at the moment its last byte would have
        // crossed the line, never earlier and (within a few microseconds) never later.
        const qint64 nStart = qMax(item.nNotBeforeNs, m_nLineFreeNs);
        const qint64 nEnd = nStart + LineNs(item.baData.size());
        if (nEnd - nNow > 2 * kMs)
            break; // the drain timer comes back
        // An echo due before then arrives first.
        while (!m_listEcho.isEmpty() && m_listEcho.first().nNotBeforeNs <= nEnd) {
            SpinUntil(m_clock, m_listEcho.first().nNotBeforeNs);
            WriteRaw(m_listEcho.takeFirst().baData);
        }
        SpinUntil(m_clock, nEnd);
        WriteRaw(item.baData);
        m_nLineFreeNs = nEnd;
        m_listOut.removeFirst();
    }
    if (m_listOut.isEmpty() && m_listEcho.isEmpty())
        m_pDrain->stop();
}

// The backlog counts every queued byte, replies included. Due samples are always taken, so the
// sample clock keeps pace and sets the line cannot carry leave gaps in the sample numbers instead
// of delay.
void SimDrive::OnStreamTick()
{
    int nBacklog = 0;
    for (const OutItem& item : qAsConst(m_listOut))
        nBacklog += item.baData.size();
    qint64 nSample = 0;
    while (m_pCore->TakeDueSample(nSample)) {
        // A set the line cannot carry is never sent; the signal runs on regardless.
        if (nBacklog < kStreamBacklog) {
            const QByteArray baFrame
                = BuildScopeSerialFrame(m_pCore->StreamChannels(), m_pCore->SampleValues(nSample));
            nBacklog += baFrame.size();
            Enqueue(baFrame, 0);
            ++m_stats.nSampleSets;
        }
    }
}

// ---- Boot loader: a YMODEM receiver ------------------------------------------------

void SimDrive::EnterBoot()
{
    // Stopping the capture and clearing the input makes sure no sample set or Modbus remainder is
    // mixed into the transfer.
    m_pCore->StopStream();
    m_eBoot = BootWaitHeader;
    m_baIn.clear();
    m_nBootActivityNs = m_clock.nsecsElapsed();
    // The first C goes out after the echo, once the tool has had time to hand the port on.
    m_nLastCNs = m_clock.nsecsElapsed() - 500 * kMs;
    m_pBootTimer->start();
}

// On failure the partly written file is removed. On success its path is announced and counted. The
// boot register of the current core is reset to 0 in either case.
void SimDrive::LeaveBoot(bool bOk)
{
    if (m_file.isOpen()) {
        m_file.close();
        if (!bOk)
            m_file.remove();
    }
    if (bOk && !m_strFilePath.isEmpty()) {
        ++m_stats.nFilesReceived;
        emit sigFileReceived(m_strFilePath);
    }
    m_strFilePath.clear();
    m_eBoot = BootOff;
    m_baIn.clear();
    m_pBootTimer->stop();
    SimRegisters& regs = m_pCore->Registers();
    if (regs.nBootAddr >= 0)
        regs.Set(quint16(regs.nBootAddr), 0);
}

// A control byte queues behind any pending output, so it never overtakes a reply.
void SimDrive::BootSend(char c)
{
    Enqueue(QByteArray(1, c), 0);
}

// C is repeated every second while a header is awaited and nothing is buffered. A packet that has
// stalled for more than a second is thrown away, with a NAK in the data phase. After 60 s without
// a packet or EOT the transfer fails.
void SimDrive::OnBootTick()
{
    const qint64 nNow = m_clock.nsecsElapsed();
    if (m_eBoot == BootWaitHeader || m_eBoot == BootWaitEnd) {
        if (m_baIn.isEmpty() && nNow - m_nLastCNs >= 1000 * kMs) {
            BootSend(CRC_C);
            m_nLastCNs = nNow;
        }
    }
    // A stalled packet is dropped and asked for again.
    if (!m_baIn.isEmpty() && nNow - m_nLastInNs > 1000 * kMs) {
        m_baIn.clear();
        if (m_eBoot == BootData)
            BootSend(NAK);
    }
    if (nNow - m_nBootActivityNs > 60000 * kMs)
        LeaveBoot(false);
}

// A single CAN is dropped as noise; two in a row abort. A packet is 3 header bytes, 128 (SOH) or
// 1024 (STX) data bytes and a 2-byte CRC: 133 or 1029 bytes.
void SimDrive::BootFeed()
{
    while (!m_baIn.isEmpty() && m_eBoot != BootOff) {
        const char cHead = m_baIn.at(0);
        if (cHead == CAN) {
            if (m_baIn.size() < 2)
                return;
            if (m_baIn.at(1) == CAN) {
                LeaveBoot(false);
                return;
            }
            m_baIn.remove(0, 1);
            continue;
        }
        if (cHead == EOT) {
            m_baIn.remove(0, 1);
            m_nBootActivityNs = m_clock.nsecsElapsed();
            // EOT ends the file; the ACK and a fresh C ask for the next header, which for a single
            // file is the empty end-of-batch header.
            if (m_eBoot == BootData) {
                if (m_file.isOpen())
                    m_file.close();
                BootSend(ACK);
                m_eBoot = BootWaitEnd;
                BootSend(CRC_C);
                m_nLastCNs = m_clock.nsecsElapsed();
            } else {
                BootSend(ACK);
            }
            continue;
        }
        if (cHead != SOH && cHead != STX) {
            m_baIn.remove(0, 1); // line noise between packets
            continue;
        }
        const int nData = cHead == SOH ? 128 : 1024;
        const int nPacket = 3 + nData + 2;
        if (m_baIn.size() < nPacket)
            return;
        const QByteArray baPacket = m_baIn.left(nPacket);
        m_baIn.remove(0, nPacket);
        m_nBootActivityNs = m_clock.nsecsElapsed();
        const int nBlock = quint8(baPacket.at(1));
        const QByteArray baData = baPacket.mid(3, nData);
        // A packet that CheckYmodemBlock rejects is asked for again with NAK.
        if (!CheckYmodemBlock(baPacket)) {
            BootSend(NAK);
            continue;
        }
        // Only block 0 is accepted outside the data phase. An empty name ends the batch, and it
        // counts as a success only after a completed file (BootWaitEnd).
        if (m_eBoot == BootWaitHeader || m_eBoot == BootWaitEnd) {
            if (nBlock != 0) {
                BootSend(NAK);
                continue;
            }
            QByteArray baName;
            qint64 nSize = 0;
            if (!ParseYmodemHeader(baData, baName, nSize)) {
                Enqueue(QByteArray(5, CAN), 0);
                LeaveBoot(false);
                return;
            }
            if (baName.isEmpty()) {
                // End of batch.
                BootSend(ACK);
                LeaveBoot(m_eBoot == BootWaitEnd);
                return;
            }
            if (m_eBoot == BootWaitEnd) {
                BootSend(ACK); // header repeated: already acknowledged once
                continue;
            }
            m_nFileSize = nSize;
            // Only a plain name, stored in the firmware folder: never a path from the sender.
            const QString strName = QFileInfo(QString::fromLocal8Bit(baName)).fileName();
            if (strName.isEmpty() || strName == QLatin1String(".")
                || strName == QLatin1String("..")) {
                Enqueue(QByteArray(5, CAN), 0);
                LeaveBoot(false);
                return;
            }
            // The folder is created when missing, and an existing file of that name is truncated.
            QDir().mkpath(m_opts.strFirmwareDir);
            m_strFilePath = QDir(m_opts.strFirmwareDir).filePath(strName);
            m_file.setFileName(m_strFilePath);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                Enqueue(QByteArray(5, CAN), 0);
                LeaveBoot(false);
                return;
            }
            // Data starts at block 1; YMODEM expects the ACK of the header to be followed by a C.
            m_nFileWritten = 0;
            m_nExpectBlock = 1;
            m_eBoot = BootData;
            BootSend(ACK);
            BootSend(CRC_C);
            continue;
        }
        // Data blocks.
        if (nBlock == (m_nExpectBlock & 0xFF)) {
            const qint64 nKeep = qMin<qint64>(baData.size(), m_nFileSize - m_nFileWritten);
            if (nKeep > 0) {
                m_file.write(baData.constData(), nKeep);
                m_nFileWritten += nKeep;
            }
            ++m_nExpectBlock;
            BootSend(ACK);
        } else if (nBlock == ((m_nExpectBlock - 1) & 0xFF)) {
            BootSend(ACK); // a repeat of the block already stored
        } else {
            // Any other block number means the stream is out of step, so the transfer is cancelled
            // with five CAN bytes.
            Enqueue(QByteArray(5, CAN), 0);
            LeaveBoot(false);
            return;
        }
    }
}
