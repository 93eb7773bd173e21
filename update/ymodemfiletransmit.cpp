/*
 * Connects the Ymodem engine to Qt. A timer calls TransmitStep() about every 10 ms on the object's
 * thread. ReadLink() and WriteLink() go to the serial port or to a device the caller gave, and
 * OnTransferEvent() reads the file block by block. Start() checks the header and opens the device.
 * Every outcome, whether reported by the engine through EndTransfer() or set by Stop(), arms a 100
 * ms timer whose slot closes a device opened here, clears m_bActive and emits transmitStatus().
 * The read timer is restarted only while m_status is Establishing or Transferring, so setting a
 * final status ends the stepping.
 */
#include "ymodemfiletransmit.h"

#include <QAbstractSocket>
#include <QFileInfo>
#include <QLocalSocket>

namespace {
const int READ_INTERVAL_MS = 10;
const int CLOSE_DELAY_MS = 100; // lets the last bytes leave before the port closes

// Hands what was written to the system at once where the device can; the
// others write from the event loop, which runs between two steps.
void FlushDevice(QIODevice* pDevice)
{
    if (auto* pPort = qobject_cast<QSerialPort*>(pDevice))
        pPort->flush();
    else if (auto* pLocal = qobject_cast<QLocalSocket*>(pDevice))
        pLocal->flush();
    else if (auto* pSocket = qobject_cast<QAbstractSocket*>(pDevice))
        pSocket->flush();
}

// Block 0 carries the name only, in the local 8-bit encoding.
QByteArray HeaderName(const QString& strFileName)
{
    return QFileInfo(strFileName).fileName().toLocal8Bit();
}
}

// With 10 ms steps, the engine settings give a resend every 500 steps (5 s), a time-out after 3000
// silent steps (30 s), and 999 tolerated refusals per block.
YmodemFileTransmit::YmodemFileTransmit(QObject* parent)
    : QObject(parent)
    , Ymodem(499, 5, 999)
    , m_pFile(new QFile(this))
    , m_pSerialPort(new QSerialPort(this))
    , m_pReadTimer(new QTimer(this))
    , m_pWriteTimer(new QTimer(this))
{
    // Registered so that transmitStatus() can carry the enum over queued connections.
    qRegisterMetaType<YmodemFileTransmit::Status>("YmodemFileTransmit::Status");
    m_pSerialPort->setPortName("COM1");
    m_pSerialPort->setBaudRate(115200);
    m_pSerialPort->setDataBits(QSerialPort::Data8);
    m_pSerialPort->setStopBits(QSerialPort::OneStop);
    m_pSerialPort->setParity(QSerialPort::NoParity);
    m_pSerialPort->setFlowControl(QSerialPort::NoFlowControl);
    connect(m_pReadTimer, &QTimer::timeout, this, &YmodemFileTransmit::readTimeOut);
    connect(m_pWriteTimer, &QTimer::timeout, this, &YmodemFileTransmit::writeTimeOut);
}

YmodemFileTransmit::~YmodemFileTransmit()
{
    // A transfer still running is cut off without CAN.
    m_pReadTimer->stop();
    m_pWriteTimer->stop();
    m_pFile->close();
    m_pSerialPort->close();
    // A device the caller left open stays open, while the object's own serial port is closed above
    // in any case.
    if (m_bOpenedHere && m_pDevice)
        m_pDevice->close();
}

void YmodemFileTransmit::SetFileName(const QString& strFileName)
{
    m_pFile->setFileName(strFileName);
}

void YmodemFileTransmit::SetPortName(const QString& strPortName)
{
    m_pSerialPort->setPortName(strPortName);
}

void YmodemFileTransmit::SetPortBaudRate(qint32 nBaudRate)
{
    m_pSerialPort->setBaudRate(nBaudRate);
}

void YmodemFileTransmit::SetDevice(QIODevice* pDevice)
{
    m_pDevice = pDevice;
    m_bDeviceGiven = pDevice != nullptr;
}

QIODevice* YmodemFileTransmit::Device() const
{
    // A device that was given and has gone since is not replaced by the port.
    return m_bDeviceGiven ? m_pDevice.data() : m_pSerialPort;
}

bool YmodemFileTransmit::CheckFileHeader(const QString& strFileName, QString* pReason)
{
    const QFileInfo info(strFileName);
    const QByteArray baName = HeaderName(strFileName);
    if (baName.isEmpty()) {
        if (pReason)
            *pReason = tr("未选择文件");
        return false;
    }
    // For example, a 120-byte name with size 5000000 needs 120 + 1 + 7 + 1 = 129 bytes and is
    // refused.
    const int nNeed = YmodemHeaderLength(baName, info.size());
    if (nNeed > YMODEM_SHORT_DATA) {
        if (pReason)
            *pReason = tr("文件名过长：文件名与文件大小共需 %1 字节，文件头最多 %2 字节")
                           .arg(nNeed)
                           .arg(int(YMODEM_SHORT_DATA));
        return false;
    }
    return true;
}

bool YmodemFileTransmit::Start()
{
    if (m_bActive) {
        m_strError = tr("文件正在发送");
        return false;
    }
    m_strError.clear();
    m_strWriteError.clear();
    QIODevice* pDevice = Device();
    if (!pDevice) {
        m_strError = tr("发送用的设备已不存在");
        return false;
    }
    // Refused before the port opens, so that nothing at all goes out.
    if (!CheckFileHeader(m_pFile->fileName(), &m_strError))
        return false;
    m_nProgress = 0;
    m_status = Establishing;
    // Puts the engine in stage 0, so the first timer step moves it to stage 1 before any byte is
    // read.
    Reset();
    // Only a device that is closed at this point counts as opened here, and only such a device is
    // closed again after the outcome.
    m_bOpenedHere = !pDevice->isOpen();
    if (m_bOpenedHere && !pDevice->open(QIODevice::ReadWrite)) {
        m_bOpenedHere = false;
        m_strError = (pDevice == m_pSerialPort ? tr("串口打开失败：%1") : tr("设备打开失败：%1"))
                         .arg(pDevice->errorString());
        return false;
    }
    if (!pDevice->isReadable() || !pDevice->isWritable()) {
        m_strError = tr("设备未以读写方式打开");
        return false;
    }
    // Set last, so any refusal above leaves the object ready for another Start().
    m_bActive = true;
    m_pReadTimer->start(READ_INTERVAL_MS);
    return true;
}

void YmodemFileTransmit::Stop()
{
    // Once the outcome is known it stands: a delivered file is not reported
    // as cancelled because the user pressed in the 100 ms before the report.
    if (!m_bActive || m_status >= Finished)
        return;
    // Stopping the read timer first keeps TransmitStep() from running again. Abort() sends the CAN
    // bytes but does not call OnTransferEvent(), so the status and the text are set here.
    m_pReadTimer->stop();
    m_pFile->close();
    Abort();
    m_status = Aborted;
    m_strError = tr("发送已取消");
    m_pWriteTimer->start(CLOSE_DELAY_MS);
}

void YmodemFileTransmit::readTimeOut()
{
    // Stopped while the step runs and restarted only if no final status was set during it,
    // including one set from inside TransmitStep() through OnTransferEvent().
    m_pReadTimer->stop();
    TransmitStep();
    if (m_status == Establishing || m_status == Transferring)
        m_pReadTimer->start(READ_INTERVAL_MS);
}

void YmodemFileTransmit::writeTimeOut()
{
    m_pWriteTimer->stop();
    if (m_bOpenedHere && Device())
        Device()->close();
    m_bOpenedHere = false;
    // Cleared before the signal, so a slot connected to transmitStatus() may call Start() again at
    // once.
    m_bActive = false;
    emit transmitStatus(m_status);
}

uint32_t YmodemFileTransmit::ReadLink(uint8_t* pBuff, uint32_t nSize)
{
    QIODevice* pDevice = Device();
    if (!pDevice)
        return 0;
    const qint64 nRead = pDevice->read(reinterpret_cast<char*>(pBuff), nSize);
    // A read error (-1) is treated as nothing waiting.
    return nRead > 0 ? uint32_t(nRead) : 0;
}

uint32_t YmodemFileTransmit::WriteLink(const uint8_t* pBuff, uint32_t nSize)
{
    QIODevice* pDevice = Device();
    const qint64 nWritten
        = pDevice ? pDevice->write(reinterpret_cast<const char*>(pBuff), nSize) : -1;
    if (pDevice)
        FlushDevice(pDevice);
    // The engine goes on (the receiver's silence ends the transfer); the
    // reason is kept for the report.
    if (nWritten != qint64(nSize) && m_strWriteError.isEmpty())
        m_strWriteError = pDevice ? tr("写入失败：%1").arg(pDevice->errorString())
                                  : tr("写入失败：发送用的设备已不存在");
    // A failed write returns 0; Send() does not look at the count.
    return nWritten > 0 ? uint32_t(nWritten) : 0;
}

QString YmodemFileTransmit::CauseText(Status status) const
{
    // With the defaults, (5 + 1) × (499 + 1) × 10 ms = 30000 ms, shown as 30 seconds, which
    // matches the engine's silence check.
    const qint64 nSilenceMs = qint64(GetTimeMax() + 1) * (GetTimeDivide() + 1) * READ_INTERVAL_MS;
    const QString strSeconds = QString::number(nSilenceMs / 1000.0);
    QString str;
    switch (EndCause()) {
    case CauseSilence:
        str = status == TimedOut ? tr("接收方 %1 秒内没有开始接收").arg(strSeconds)
                                 : tr("接收方 %1 秒没有应答").arg(strSeconds);
        break;
    case CauseRejected:
        str = tr("接收方拒收同一数据块超过 %1 次").arg(GetErrorMax());
        break;
    case CauseReceiverCancel:
        // A cancel by the receiver is reported alone, without any write error.
        return tr("接收方取消了传输");
    case CauseNone:
        break;
    }
    if (!m_strWriteError.isEmpty())
        str = str.isEmpty() ? m_strWriteError : tr("%1（%2）").arg(str, m_strWriteError);
    return str;
}

Ymodem::Code YmodemFileTransmit::EndTransfer(Status status, bool bCloseFile, const QString& strWhy)
{
    if (bCloseFile)
        m_pFile->close();
    m_status = status;
    if (status == Finished)
        m_strError.clear();
    else
        m_strError = strWhy.isEmpty() ? CauseText(status) : strWhy;
    // A failure with no known reason still gets a text, so ErrorString() is empty only after
    // Finished.
    if (status != Finished && m_strError.isEmpty())
        m_strError = tr("传输未完成");
    m_pWriteTimer->start(CLOSE_DELAY_MS);
    // CodeCan during Establishing or Transferring makes the engine send CAN and return to stage 0;
    // for final outcomes the engine ignores the answer.
    return status == Finished ? CodeAck : CodeCan;
}

Ymodem::Code YmodemFileTransmit::OnTransferEvent(Status status, uint8_t* pBuff, uint32_t* pLen)
{
    switch (status) {
    case Establishing: {
        // Closed and reopened so that every handshake reads the file from offset 0.
        m_pFile->close();
        if (!m_pFile->open(QIODevice::ReadOnly))
            return EndTransfer(Failed, false, tr("文件打开失败：%1").arg(m_pFile->errorString()));
        m_nFileSize = m_pFile->size();
        m_nFileCount = 0;
        // The file may have grown since Start() looked at it.
        if (*pLen < YMODEM_SHORT_DATA
            || !EncodeYmodemHeader(HeaderName(m_pFile->fileName()), m_nFileSize, pBuff)) {
            QString strWhy;
            CheckFileHeader(m_pFile->fileName(), &strWhy);
            return EndTransfer(Failed, true, strWhy.isEmpty() ? tr("文件头放不下文件名") : strWhy);
        }
        *pLen = YMODEM_SHORT_DATA;
        m_status = Establishing;
        emit transmitStatus(Establishing);
        return CodeAck;
    }
    case Transferring: {
        // An empty file reaches this branch on the first call, so its first answer is CodeEot.
        if (m_nFileCount >= m_nFileSize) {
            m_status = Transferring;
            emit transmitStatus(Transferring);
            return CodeEot;
        }
        const qint64 nRemain = m_nFileSize - m_nFileCount;
        // For 1100 bytes, the first block reads 1024. The second, with 76 bytes left, asks for a
        // 128-byte SOH block and reads 76, and the rest stays as the engine's zero fill. Progress
        // goes from 93 to 100.
        const uint32_t nBlock = nRemain <= YMODEM_SHORT_DATA ? YMODEM_SHORT_DATA : YMODEM_LONG_DATA;
        const qint64 nRead
            = m_pFile->read(reinterpret_cast<char*>(pBuff), qMin<qint64>(nBlock, *pLen));
        // Shrunk or unreadable: the receiver would get a wrong file.
        if (nRead < 0)
            return EndTransfer(Failed, true, tr("文件读取失败：%1").arg(m_pFile->errorString()));
        if (nRead == 0)
            return EndTransfer(Failed, true, tr("文件在发送过程中变短了"));
        m_nFileCount += nRead;
        *pLen = nBlock;
        // m_nFileSize is above 0 here, because m_nFileCount is below it.
        m_nProgress = int(m_nFileCount * 100 / m_nFileSize);
        m_status = Transferring;
        emit transmitProgress(m_nProgress);
        emit transmitStatus(Transferring);
        return CodeAck;
    }
    case Finished:
        return EndTransfer(Finished, true);
    case Aborted:
        return EndTransfer(Aborted, true);
    case TimedOut:
        // The engine reports TimedOut only while it waits for the first C, which is before
        // Establishing has opened the file.
        return EndTransfer(TimedOut, false);
    case Failed:
    default:
        return EndTransfer(Failed, true);
    }
}
