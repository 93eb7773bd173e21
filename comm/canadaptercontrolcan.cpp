#include "canadaptercontrolcan.h"

#include <QStringList>
#include <QTimer>

#include <cstring>

CanAdapterControlCan::CanAdapterControlCan(const QString& strLibrary, QObject* parent)
    : CanAdapter(parent)
    , m_strLibrary(strLibrary)
{
    m_pPollTimer = new QTimer(this);
    m_pPollTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pPollTimer, &QTimer::timeout, this, &CanAdapterControlCan::Poll);
}

// The library stays loaded: unloading it while the maker's driver threads run
// is not safe, and the process keeps one adapter object for its whole life.
CanAdapterControlCan::~CanAdapterControlCan()
{
    if (IsOpen())
        Close();
}

bool CanAdapterControlCan::Load()
{
    if (m_bLoaded)
        return true;
    const QStringList names = m_strLibrary.isEmpty()
        ? QStringList { QStringLiteral("ControlCAN"), QStringLiteral("controlcan") }
        : QStringList { m_strLibrary };
    QStringList errors;
    for (const QString& strName : names) {
        if (TryLoad(strName))
            return true;
        errors << m_strLoadError;
    }
    m_strLoadError = errors.join(QStringLiteral("; "));
    return false;
}

bool CanAdapterControlCan::TryLoad(const QString& strName)
{
    m_library.setFileName(strName);
    if (!m_library.load()) {
        m_strLoadError = m_library.errorString();
        return false;
    }
    m_pOpenDevice = reinterpret_cast<FnOpenDevice>(m_library.resolve("VCI_OpenDevice"));
    m_pCloseDevice = reinterpret_cast<FnCloseDevice>(m_library.resolve("VCI_CloseDevice"));
    m_pInitCan = reinterpret_cast<FnInitCan>(m_library.resolve("VCI_InitCAN"));
    m_pClearBuffer = reinterpret_cast<FnChannel>(m_library.resolve("VCI_ClearBuffer"));
    m_pStartCan = reinterpret_cast<FnChannel>(m_library.resolve("VCI_StartCAN"));
    m_pResetCan = reinterpret_cast<FnChannel>(m_library.resolve("VCI_ResetCAN"));
    m_pTransmit = reinterpret_cast<FnTransmit>(m_library.resolve("VCI_Transmit"));
    m_pReceive = reinterpret_cast<FnReceive>(m_library.resolve("VCI_Receive"));
    m_pFindUsbDevice = reinterpret_cast<FnFindUsbDevice>(m_library.resolve("VCI_FindUsbDevice"));
    if (!m_pOpenDevice || !m_pCloseDevice || !m_pInitCan || !m_pClearBuffer || !m_pStartCan
        || !m_pResetCan || !m_pTransmit || !m_pReceive || !m_pFindUsbDevice) {
        m_strLoadError = QStringLiteral("%1: a VCI_ function is missing").arg(m_library.fileName());
        m_library.unload();
        return false;
    }
    m_bLoaded = true;
    m_strLoadError.clear();
    return true;
}

bool CanAdapterControlCan::Open(quint32 nDevIndex, const STU_CAN_INIT_CONFIG& stuInit)
{
    if (!m_bLoaded) {
        SetError(tr("ControlCAN 库未加载：%1").arg(m_strLoadError));
        return false;
    }
    if (IsOpen())
        return true;
    m_nDevIndex = nDevIndex;
    if (m_pOpenDevice(kDevType, m_nDevIndex, 0) != 1) {
        SetError(tr("适配器 %1 无法打开（VCI_OpenDevice）").arg(nDevIndex));
        return false;
    }
    // From here a close is needed to release the adapter, even if a step fails.
    SetState(Opened);
    m_pPollTimer->start(kPollMs);
    if (m_pClearBuffer(kDevType, m_nDevIndex, kCanIndex) != 1) {
        SetError(tr("适配器 %1 缓冲区清除失败（VCI_ClearBuffer）").arg(nDevIndex));
        return false;
    }
    STU_CAN_INIT_CONFIG stuCopy = stuInit;
    if (m_pInitCan(kDevType, m_nDevIndex, kCanIndex, &stuCopy) != 1) {
        SetError(tr("适配器 %1 初始化失败（VCI_InitCAN）").arg(nDevIndex));
        return false;
    }
    if (m_pStartCan(kDevType, m_nDevIndex, kCanIndex) != 1) {
        SetError(tr("适配器 %1 无法启动（VCI_StartCAN）").arg(nDevIndex));
        return false;
    }
    return true;
}

bool CanAdapterControlCan::Close()
{
    if (!m_bLoaded || !IsOpen())
        return false;
    m_pResetCan(kDevType, m_nDevIndex, kCanIndex);
    if (m_pCloseDevice(kDevType, m_nDevIndex) == 0) {
        SetError(tr("适配器 %1 无法关闭（VCI_CloseDevice）").arg(m_nDevIndex));
        return false;
    }
    m_pPollTimer->stop();
    SetState(Closed);
    return true;
}

STU_CAN_OBJ CanAdapterControlCan::FrameToRecord(const QCanBusFrame& frame)
{
    STU_CAN_OBJ stuObj;
    stuObj.nId = frame.frameType() == QCanBusFrame::ErrorFrame ? 0 : frame.frameId();
    stuObj.nExternFlag = frame.hasExtendedFrameFormat() ? 1 : 0;
    const QByteArray baPayload = frame.payload();
    stuObj.nDataLen = quint8(qMin(baPayload.size(), 8));
    std::memcpy(stuObj.abData, baPayload.constData(), stuObj.nDataLen);
    return stuObj;
}

QCanBusFrame CanAdapterControlCan::RecordToFrame(const STU_CAN_OBJ& stuObj)
{
    const int nLen = qMin<int>(stuObj.nDataLen, 8);
    // The constructor marks identifiers above 0x7FF as extended and makes the
    // frame invalid above 0x1FFFFFFF; the record's own flags are not used.
    QCanBusFrame frame(stuObj.nId, QByteArray(reinterpret_cast<const char*>(stuObj.abData), nLen));
    frame.setFrameType(QCanBusFrame::DataFrame);
    return frame;
}

bool CanAdapterControlCan::Send(const QCanBusFrame& frame)
{
    if (!m_bLoaded || !IsOpen())
        return false;
    STU_CAN_OBJ stuObj = FrameToRecord(frame);
    return m_pTransmit(kDevType, m_nDevIndex, kCanIndex, &stuObj, 1) != 0;
}

void CanAdapterControlCan::SetReplyAwaited(bool bAwaited)
{
    const int nMs = bAwaited ? kAwaitPollMs : kPollMs;
    if (m_pPollTimer->interval() == nMs)
        return;
    m_pPollTimer->setInterval(nMs);
    // A running poll takes the new interval from its next round; an answer that
    // is already in waits no longer than that.
    if (m_pPollTimer->isActive())
        m_pPollTimer->start();
}

int CanAdapterControlCan::PollInterval() const
{
    return m_pPollTimer->interval();
}

void CanAdapterControlCan::Poll()
{
    // A receiver may run a nested event loop (a message box); the buffer must
    // not be refilled while this poll is still handing its frames out.
    if (!m_bLoaded || m_bPolling)
        return;
    m_bPolling = true;
    if (m_vecReceive.empty())
        m_vecReceive.resize(size_t(kReceiveCapacity));
    const quint32 nReceived
        = m_pReceive(kDevType, m_nDevIndex, kCanIndex, m_vecReceive.data(), kReceiveCapacity, 0);
    // 0 is nothing; anything beyond the buffer is the library's failure value.
    if (nReceived >= 1 && nReceived <= quint32(kReceiveCapacity)) {
        for (quint32 i = 0; i < nReceived; ++i)
            emit sigFrameReceived(RecordToFrame(m_vecReceive[i]));
    }
    m_bPolling = false;
}

QList<QByteArray> CanAdapterControlCan::FindAdapters(int nMax)
{
    QList<QByteArray> listSerials;
    if (!m_bLoaded)
        return listSerials;
    // The library is not told how much room there is: give it the most it may fill.
    std::vector<STU_CAN_BOARD_INFO> boards(kMaxBoards);
    const quint32 nCount = m_pFindUsbDevice(boards.data());
    const int nTake = int(qMin<quint32>(nCount, quint32(qMin(nMax, kMaxBoards))));
    for (int i = 0; i < nTake; ++i)
        listSerials.append(
            QByteArray(boards[size_t(i)].szSerialNum, int(sizeof(boards[size_t(i)].szSerialNum))));
    return listSerials;
}
