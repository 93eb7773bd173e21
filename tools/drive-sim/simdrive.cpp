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
constexpr char SOH = 0x01;
constexpr char STX = 0x02;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char CRC_C = 'C';
constexpr qint64 kMs = 1000000;
constexpr int kStreamBacklog = 2048; // bytes of samples the line may have queued
}

SimDrive::SimDrive(const SimRegisters& regs, const SimOptions& opts, QObject* parent)
    : QObject(parent)
    , m_opts(opts)
    , m_rng(opts.nSeed)
{
    m_clock.start();
    m_pCore = new SimCore(regs, opts, this);
    connect(m_pCore, &SimCore::sigStreamTick, this, &SimDrive::OnStreamTick);
    connect(m_pCore, &SimCore::sigBootRequested, this, &SimDrive::EnterBoot);
    m_pDrain = new QTimer(this);
    m_pDrain->setTimerType(Qt::PreciseTimer);
    m_pDrain->setInterval(1);
    connect(m_pDrain, &QTimer::timeout, this, &SimDrive::OnDrain);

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
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    m_pNotifier = new QSocketNotifier(m_nMaster, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &SimDrive::OnReadable);
    if (pStrSlavePath)
        *pStrSlavePath = QString::fromLocal8Bit(szName);
    return true;
}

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
    m_pPort->setParity(QSerialPort::NoParity);
    m_pPort->setStopBits(QSerialPort::OneStop);
    m_pPort->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_pPort, &QSerialPort::readyRead, this, &SimDrive::OnReadable);
    return true;
}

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

void SimDrive::Feed(const QByteArray& baData)
{
    const qint64 nNow = m_clock.nsecsElapsed();
    // A gap of more than 3.5 characters (at least 20 ms) ends whatever came before.
    const qint64 nGap = qMax<qint64>(20 * kMs, LineNs(4));
    if (!m_baIn.isEmpty() && nNow - m_nLastInNs > nGap && m_eBoot == BootOff)
        m_baIn.clear();
    m_nLastInNs = nNow;
    m_baIn.append(baData);
    if (m_eBoot != BootOff)
        BootFeed();
    else
        ParseRequests();
}

qint64 SimDrive::LineNs(int nBytes) const
{
    return qint64(nBytes) * 10 * 1000000000LL / qMax(1, m_opts.nBaud);
}

// Length of the request at the start of baIn, 0 while incomplete.
static int RequestLength(const QByteArray& baIn)
{
    if (baIn.size() < 2)
        return 0;
    if (quint8(baIn.at(1)) == 0x10) {
        if (baIn.size() < 7)
            return 0;
        return 9 + quint8(baIn.at(6));
    }
    return 8;
}

void SimDrive::ParseRequests()
{
    while (!m_baIn.isEmpty()) {
        const int nLen = RequestLength(m_baIn);
        if (nLen == 0 || m_baIn.size() < nLen)
            return;
        const QByteArray baFrame = m_baIn.left(nLen);
        if (!CheckCrc16(baFrame)) {
            // Resynchronise one byte further on.
            ++m_stats.nBadCrc;
            m_baIn.remove(0, 1);
            continue;
        }
        m_baIn.remove(0, nLen);
        if (quint8(baFrame.at(0)) != 0x01)
            continue; // another slave: silence
        ++m_stats.nRequests;
        Handle(baFrame);
        if (m_eBoot != BootOff) {
            m_baIn.clear();
            return;
        }
    }
}

QByteArray SimDrive::Exception(int nFunc, int nCode) const
{
    QByteArray baReply;
    baReply.append(char(0x01));
    baReply.append(char((nFunc | 0x80) & 0xFF));
    baReply.append(char(nCode));
    AppendCrc16(baReply);
    return baReply;
}

void SimDrive::Handle(const QByteArray& baFrame)
{
    const int nFunc = quint8(baFrame.at(1));
    const quint16 nAddr = quint16((quint8(baFrame.at(2)) << 8) | quint8(baFrame.at(3)));
    const quint16 nWord = quint16((quint8(baFrame.at(4)) << 8) | quint8(baFrame.at(5)));
    switch (nFunc) {
    case 0x03: {
        QVector<quint16> vecValues;
        const int nExc = m_pCore->Read(nAddr, nWord, vecValues);
        if (nExc != SimCore::kExcNone) {
            Reply(Exception(nFunc, nExc), baFrame.size());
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
        AppendCrc16(baReply);
        Reply(baReply, baFrame.size());
        return;
    }
    case 0x06: {
        const int nExc = m_pCore->Write(nAddr, { nWord });
        if (nExc != SimCore::kExcNone) {
            Reply(Exception(nFunc, nExc), baFrame.size());
            return;
        }
        Reply(baFrame, baFrame.size()); // the echo
        m_pCore->AfterWrite(nAddr, 1);
        return;
    }
    case 0x10: {
        const int nCount = nWord;
        const int nBytes = quint8(baFrame.at(6));
        if (nCount < 1 || nBytes != nCount * 2) {
            Reply(Exception(nFunc, SimCore::kExcValue), baFrame.size());
            return;
        }
        QVector<quint16> vecValues;
        for (int i = 0; i < nCount; ++i)
            vecValues.append(
                quint16((quint8(baFrame.at(7 + 2 * i)) << 8) | quint8(baFrame.at(8 + 2 * i))));
        const int nExc = m_pCore->Write(nAddr, vecValues);
        if (nExc != SimCore::kExcNone) {
            Reply(Exception(nFunc, nExc), baFrame.size());
            return;
        }
        QByteArray baReply = baFrame.left(6);
        AppendCrc16(baReply);
        Reply(baReply, baFrame.size());
        m_pCore->AfterWrite(nAddr, nCount);
        return;
    }
    default:
        Reply(Exception(nFunc, SimCore::kExcFunction), baFrame.size());
        return;
    }
}

void SimDrive::Reply(const QByteArray& baReply, int nRequestLen)
{
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    // The request itself took its time on a real line; then the drive reacts.
    qint64 nDelay = qint64(m_opts.nTurnaroundMs) * kMs;
    if (m_opts.bPace)
        nDelay += LineNs(nRequestLen);
    QByteArray baOut = baReply;
    if (!ApplyReplyFaults(m_opts, m_rng, m_stats, baOut))
        return;
    if (m_opts.bSplit && baOut.size() > 1) {
        const int nCut = 1 + int(m_rng() % quint32(baOut.size() - 1));
        Enqueue(baOut.left(nCut), nDelay);
        Enqueue(baOut.mid(nCut), qint64(m_opts.nSplitPauseMs) * kMs);
        ++m_stats.nSplit;
    } else {
        Enqueue(baOut, nDelay);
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

void SimDrive::Enqueue(const QByteArray& baData, qint64 nDelayNs)
{
    const qint64 nNow = m_clock.nsecsElapsed();
    qint64 nBase = nNow;
    if (!m_listOut.isEmpty())
        nBase = qMax(nBase, m_listOut.last().nNotBeforeNs);
    OutItem item;
    item.baData = baData;
    item.nNotBeforeNs = nBase + nDelayNs;
    m_listOut.append(item);
    if (!m_pDrain->isActive())
        m_pDrain->start();
    OnDrain();
}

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

void SimDrive::OnDrain()
{
    const qint64 nNow = m_clock.nsecsElapsed();
    while (!m_listOut.isEmpty()) {
        OutItem& item = m_listOut.first();
        if (item.nNotBeforeNs > nNow)
            return;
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
            return; // the drain timer comes back
        for (qint64 nLeft = nEnd - m_clock.nsecsElapsed(); nLeft > 0;
             nLeft = nEnd - m_clock.nsecsElapsed()) {
            if (nLeft > 200000)
                usleep(useconds_t((nLeft - 150000) / 1000));
        }
        WriteRaw(item.baData);
        m_nLineFreeNs = nEnd;
        m_listOut.removeFirst();
    }
    m_pDrain->stop();
}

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
    m_pCore->StopStream();
    m_eBoot = BootWaitHeader;
    m_baIn.clear();
    m_nBootActivityNs = m_clock.nsecsElapsed();
    // The first C goes out after the echo, once the tool has had time to hand the port on.
    m_nLastCNs = m_clock.nsecsElapsed() - 500 * kMs;
    m_pBootTimer->start();
}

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

void SimDrive::BootSend(char c)
{
    Enqueue(QByteArray(1, c), 0);
}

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
        if (!CheckYmodemBlock(baPacket)) {
            BootSend(NAK);
            continue;
        }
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
            QDir().mkpath(m_opts.strFirmwareDir);
            m_strFilePath = QDir(m_opts.strFirmwareDir).filePath(strName);
            m_file.setFileName(m_strFilePath);
            if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                Enqueue(QByteArray(5, CAN), 0);
                LeaveBoot(false);
                return;
            }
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
            Enqueue(QByteArray(5, CAN), 0);
            LeaveBoot(false);
            return;
        }
    }
}
