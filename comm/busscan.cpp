#include "busscan.h"

#include "servoframe.h"
#include "servomodbus.h"
#include "servorecords.h"
#include "servoreply.h"

#include <QSerialPort>
#include <QTimer>

namespace {
// A read request of one register and its answer: 8 + 7 bytes.
constexpr int kExchangeBytes = 15;
// Bits of a character at the longest framing (start, 8 data, parity, 2 stop).
constexpr int kCharBits = 12;
// What a request may take beyond its line time and time-out on the event loop.
constexpr int kLoopMs = 3;

int GapMs(int nBaud)
{
    return int((ServoModbus::SilenceNs(nBaud) + 999999) / 1000000);
}
}

BusScanner::BusScanner(QObject* parent)
    : QObject(parent)
    , m_pTimer(new QTimer(this))
    , m_pGapTimer(new QTimer(this))
{
    qRegisterMetaType<STU_BUS_DRIVE>("STU_BUS_DRIVE");
    m_pTimer->setSingleShot(true);
    m_pTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pTimer, &QTimer::timeout, this, &BusScanner::OnTimeout);
    m_pGapTimer->setSingleShot(true);
    m_pGapTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pGapTimer, &QTimer::timeout, this, [this] {
        if (m_bRunning)
            SendNext();
    });
}

BusScanner::~BusScanner()
{
    if (m_pPort && m_pPort->isOpen())
        m_pPort->close();
}

void BusScanner::SetStations(int nFirst, int nLast)
{
    m_nFirst = qBound(kMinStation, nFirst, kMaxStation);
    m_nLast = qBound(m_nFirst, nLast, kMaxStation);
}

int BusScanner::RequestCount() const
{
    return m_listSpeeds.size() * m_listFramings.size() * (m_nLast - m_nFirst + 1);
}

int BusScanner::RequestMs(int nBaud) const
{
    const int nLineMs = (kExchangeBytes * kCharBits * 1000 + qMax(1, nBaud) - 1) / qMax(1, nBaud);
    return nLineMs + m_nTimeoutMs;
}

qint64 BusScanner::ExpectedMs() const
{
    qint64 nMs = 0;
    // A silent station costs its request and time-out (the line has been quiet
    // for longer than the silence by then), plus what the event loop takes (about 2 ms per request
    // measured over a pseudo-terminal).
    for (int nBaud : m_listSpeeds)
        nMs += qint64(RequestMs(nBaud) + kLoopMs) * m_listFramings.size()
            * (m_nLast - m_nFirst + 1);
    return nMs;
}

bool BusScanner::Start()
{
    if (m_bRunning)
        return false;
    m_strError.clear();
    if (m_strPort.isEmpty()) {
        m_strError = tr("未指定端口");
        return false;
    }
    if (m_strAddr.isEmpty()) {
        m_strError = tr("型号没有可读取的寄存器");
        return false;
    }
    if (RequestCount() <= 0) {
        m_strError = tr("未选择波特率或数据格式");
        return false;
    }
    if (!m_pPort) {
        m_pPort = new QSerialPort(this);
        connect(m_pPort, &QSerialPort::readyRead, this, &BusScanner::OnReadyRead);
    }
    m_pPort->setPortName(m_strPort);
    if (!m_pPort->open(QIODevice::ReadWrite)) {
        m_strError = m_pPort->errorString();
        return false;
    }
    m_nCombo = 0;
    m_nStation = m_nFirst;
    m_nDone = 0;
    m_bRunning = true;
    if (!OpenAt(m_nCombo))
        return false;
    SendNext();
    return m_bRunning;
}

bool BusScanner::OpenAt(int nCombo)
{
    const int nBaud = m_listSpeeds.at(nCombo / m_listFramings.size());
    if (!m_pPort->setBaudRate(nBaud)) {
        Fail(m_pPort->errorString());
        return false;
    }
    ApplySerialFraming(*m_pPort, m_listFramings.at(nCombo % m_listFramings.size()));
    return true;
}

void BusScanner::SendNext()
{
    // What came late for the station before answers nobody now.
    m_pPort->readAll();
    m_baIn.clear();
    m_baRequest = BuildModbusFrame(FUNC_READ, m_strAddr, 1, m_nStation);
    if (m_pPort->write(m_baRequest) != m_baRequest.size()) {
        Fail(m_pPort->errorString());
        return;
    }
    m_pPort->flush();
    m_pTimer->start(RequestMs(int(m_pPort->baudRate())));
}

void BusScanner::OnReadyRead()
{
    if (!m_bRunning || !m_pTimer->isActive()) {
        m_pPort->readAll();
        return;
    }
    m_baIn += m_pPort->readAll();
    while (!m_baIn.isEmpty()) {
        // An echoing two-wire adapter hands the request back first.
        if (m_baIn.startsWith(m_baRequest)) {
            m_baIn.remove(0, m_baRequest.size());
            continue;
        }
        const int nLen = ExpectedModbusReplyLength(m_baIn, m_baRequest);
        if (nLen == 0 || (nLen > 0 && m_baIn.size() < nLen)
            || (m_baRequest.startsWith(m_baIn) && nLen < 0))
            return;
        if (nLen > 0) {
            const ServoReply stuReply = CheckModbusReply(m_baRequest, m_baIn.left(nLen));
            if (stuReply.IsReply()) {
                m_pTimer->stop();
                STU_BUS_DRIVE stuDrive;
                stuDrive.nBaud = int(m_pPort->baudRate());
                stuDrive.stuLine = m_listFramings.at(m_nCombo % m_listFramings.size());
                stuDrive.stuLine.nStation = m_nStation;
                stuDrive.nValue = stuReply.Word(0);
                stuDrive.nException = stuReply.IsException() ? stuReply.nExceptionCode : 0;
                emit sigFound(stuDrive);
                if (m_bRunning)
                    Advance(true);
                return;
            }
        }
        m_baIn.remove(0, 1);
    }
}

void BusScanner::OnTimeout()
{
    if (m_bRunning)
        Advance(false);
}

void BusScanner::Advance(bool bAnswered)
{
    ++m_nDone;
    emit sigProgress(m_nDone, RequestCount());
    if (!m_bRunning)
        return; // cancelled by a receiver
    if (++m_nStation > m_nLast) {
        m_nStation = m_nFirst;
        if (++m_nCombo >= m_listSpeeds.size() * m_listFramings.size()) {
            Finish(false);
            return;
        }
        if (!OpenAt(m_nCombo))
            return;
    }
    // The silence a master leaves after the last frame on the line; after a
    // time-out the line has been quiet for longer already.
    if (bAnswered)
        m_pGapTimer->start(GapMs(int(m_pPort->baudRate())));
    else
        SendNext();
}

void BusScanner::Cancel()
{
    if (m_bRunning)
        Finish(true);
}

void BusScanner::Fail(const QString& strWhy)
{
    m_strError = strWhy;
    Finish(true);
}

void BusScanner::Finish(bool bCancelled)
{
    m_pTimer->stop();
    m_pGapTimer->stop();
    if (m_pPort && m_pPort->isOpen())
        m_pPort->close();
    m_bRunning = false;
    emit sigFinished(bCancelled);
}
