#include "canadaptercontrolcan.h"

#include <QStringList>

#include <cstring>
#include <vector>

CanAdapterControlCan::CanAdapterControlCan(const QString& strLibrary)
    : m_strLibrary(strLibrary)
{
}

// The library stays loaded: unloading it while the maker's driver threads run
// is not safe, and the process keeps one adapter object for its whole life.
CanAdapterControlCan::~CanAdapterControlCan() = default;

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
        errors << m_strError;
    }
    m_strError = errors.join(QStringLiteral("; "));
    return false;
}

bool CanAdapterControlCan::TryLoad(const QString& strName)
{
    m_library.setFileName(strName);
    if (!m_library.load()) {
        m_strError = m_library.errorString();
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
        m_strError = QStringLiteral("%1: a VCI_ function is missing").arg(m_library.fileName());
        m_library.unload();
        return false;
    }
    m_bLoaded = true;
    m_strError.clear();
    return true;
}

quint32 CanAdapterControlCan::OpenDevice(quint32 nDevType, quint32 nDevIndex, quint32 nReserved)
{
    return m_bLoaded ? m_pOpenDevice(nDevType, nDevIndex, nReserved) : 0;
}

quint32 CanAdapterControlCan::CloseDevice(quint32 nDevType, quint32 nDevIndex)
{
    return m_bLoaded ? m_pCloseDevice(nDevType, nDevIndex) : 0;
}

quint32 CanAdapterControlCan::InitCan(
    quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex, const STU_CAN_INIT_CONFIG& stuInit)
{
    if (!m_bLoaded)
        return 0;
    STU_CAN_INIT_CONFIG stuCopy = stuInit;
    return m_pInitCan(nDevType, nDevIndex, nCanIndex, &stuCopy);
}

quint32 CanAdapterControlCan::ClearBuffer(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex)
{
    return m_bLoaded ? m_pClearBuffer(nDevType, nDevIndex, nCanIndex) : 0;
}

quint32 CanAdapterControlCan::StartCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex)
{
    return m_bLoaded ? m_pStartCan(nDevType, nDevIndex, nCanIndex) : 0;
}

quint32 CanAdapterControlCan::ResetCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex)
{
    return m_bLoaded ? m_pResetCan(nDevType, nDevIndex, nCanIndex) : 0;
}

quint32 CanAdapterControlCan::Transmit(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
    const STU_CAN_OBJ* pSend, quint32 nCount)
{
    if (!m_bLoaded || !pSend || nCount == 0)
        return 0;
    std::vector<STU_CAN_OBJ> copy(pSend, pSend + nCount);
    return m_pTransmit(nDevType, nDevIndex, nCanIndex, copy.data(), nCount);
}

quint32 CanAdapterControlCan::Receive(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
    STU_CAN_OBJ* pReceive, quint32 nCapacity, qint32 nWaitMs)
{
    if (!m_bLoaded)
        return kCanReceiveFailed;
    return m_pReceive(nDevType, nDevIndex, nCanIndex, pReceive, nCapacity, nWaitMs);
}

quint32 CanAdapterControlCan::FindUsbDevice(STU_CAN_BOARD_INFO* pInfo, int nCapacity)
{
    if (!m_bLoaded)
        return 0;
    // The library is not told how much room there is: give it the most it
    // may fill, then hand over what the caller has room for.
    std::vector<STU_CAN_BOARD_INFO> boards(kMaxBoards);
    const quint32 nCount = m_pFindUsbDevice(boards.data());
    const int nCopy = int(qMin<quint32>(nCount, quint32(qMin(nCapacity, kMaxBoards))));
    if (pInfo && nCopy > 0)
        std::memcpy(pInfo, boards.data(), sizeof(STU_CAN_BOARD_INFO) * size_t(nCopy));
    return nCount;
}
