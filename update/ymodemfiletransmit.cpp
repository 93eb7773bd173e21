#include "ymodemfiletransmit.h"

#include <QFileInfo>

namespace {
const int READ_INTERVAL_MS = 10;
const int CLOSE_DELAY_MS = 100; // lets the last bytes leave before the port closes

// Block 0 carries the name only, in the local 8-bit encoding.
QByteArray HeaderName(const QString& strFileName)
{
    return QFileInfo(strFileName).fileName().toLocal8Bit();
}
}

YmodemFileTransmit::YmodemFileTransmit(QObject* parent)
    : QObject(parent)
    , Ymodem(499, 5, 999)
    , m_pFile(new QFile(this))
    , m_pSerialPort(new QSerialPort(this))
    , m_pReadTimer(new QTimer(this))
    , m_pWriteTimer(new QTimer(this))
{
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

bool YmodemFileTransmit::CheckFileHeader(const QString& strFileName, QString* pReason)
{
    const QFileInfo info(strFileName);
    const QByteArray baName = HeaderName(strFileName);
    if (baName.isEmpty()) {
        if (pReason)
            *pReason = tr("未选择文件");
        return false;
    }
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
    m_strError.clear();
    if (m_pSerialPort->isOpen()) {
        m_strError = tr("文件正在发送");
        return false;
    }
    // Refused before the port opens, so that nothing at all goes out.
    if (!CheckFileHeader(m_pFile->fileName(), &m_strError))
        return false;
    m_nProgress = 0;
    m_status = Establishing;
    Reset();
    if (!m_pSerialPort->open(QIODevice::ReadWrite)) {
        m_strError = tr("串口打开失败：%1").arg(m_pSerialPort->errorString());
        return false;
    }
    m_pReadTimer->start(READ_INTERVAL_MS);
    return true;
}

void YmodemFileTransmit::Stop()
{
    m_pReadTimer->stop();
    m_pFile->close();
    Abort();
    m_status = Aborted;
    m_pWriteTimer->start(CLOSE_DELAY_MS);
}

void YmodemFileTransmit::readTimeOut()
{
    m_pReadTimer->stop();
    TransmitStep();
    if (m_status == Establishing || m_status == Transferring)
        m_pReadTimer->start(READ_INTERVAL_MS);
}

void YmodemFileTransmit::writeTimeOut()
{
    m_pWriteTimer->stop();
    m_pSerialPort->close();
    emit transmitStatus(m_status);
}

uint32_t YmodemFileTransmit::ReadLink(uint8_t* pBuff, uint32_t nSize)
{
    const qint64 nRead = m_pSerialPort->read(reinterpret_cast<char*>(pBuff), nSize);
    return nRead > 0 ? uint32_t(nRead) : 0;
}

uint32_t YmodemFileTransmit::WriteLink(const uint8_t* pBuff, uint32_t nSize)
{
    const qint64 nWritten = m_pSerialPort->write(reinterpret_cast<const char*>(pBuff), nSize);
    m_pSerialPort->flush();
    return nWritten > 0 ? uint32_t(nWritten) : 0;
}

Ymodem::Code YmodemFileTransmit::EndTransfer(Status status, bool bCloseFile)
{
    if (bCloseFile)
        m_pFile->close();
    m_status = status;
    m_pWriteTimer->start(CLOSE_DELAY_MS);
    return status == Finished ? CodeAck : CodeCan;
}

Ymodem::Code YmodemFileTransmit::OnTransferEvent(Status status, uint8_t* pBuff, uint32_t* pLen)
{
    switch (status) {
    case Establishing: {
        m_pFile->close();
        if (!m_pFile->open(QIODevice::ReadOnly))
            return EndTransfer(Failed, false);
        m_nFileSize = m_pFile->size();
        m_nFileCount = 0;
        // The file may have grown since Start() looked at it.
        if (*pLen < YMODEM_SHORT_DATA
            || !EncodeYmodemHeader(HeaderName(m_pFile->fileName()), m_nFileSize, pBuff))
            return EndTransfer(Failed, true);
        *pLen = YMODEM_SHORT_DATA;
        m_status = Establishing;
        emit transmitStatus(Establishing);
        return CodeAck;
    }
    case Transferring: {
        if (m_nFileCount >= m_nFileSize) {
            m_status = Transferring;
            emit transmitStatus(Transferring);
            return CodeEot;
        }
        const qint64 nRemain = m_nFileSize - m_nFileCount;
        const uint32_t nBlock = nRemain <= YMODEM_SHORT_DATA ? YMODEM_SHORT_DATA : YMODEM_LONG_DATA;
        const qint64 nRead
            = m_pFile->read(reinterpret_cast<char*>(pBuff), qMin<qint64>(nBlock, *pLen));
        if (nRead <= 0) // shrunk or unreadable: the receiver would get a wrong file
            return EndTransfer(Failed, true);
        m_nFileCount += nRead;
        *pLen = nBlock;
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
        return EndTransfer(TimedOut, false);
    case Failed:
    default:
        return EndTransfer(Failed, true);
    }
}
