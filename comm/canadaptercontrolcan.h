#ifndef CANADAPTERCONTROLCAN_H
#define CANADAPTERCONTROLCAN_H

#include "canadapter.h"

#include <QLibrary>
#include <QString>

// The adapter maker's library (ControlCAN), loaded at run time by name so that
// the tool starts and works over other backends when it is not installed.
class CanAdapterControlCan : public CanAdapter
{
public:
    // strLibrary: file name or path; empty tries "ControlCAN" and "controlcan".
    explicit CanAdapterControlCan(const QString& strLibrary = QString());
    ~CanAdapterControlCan() override;

    // Loads the library and resolves every call; false when either fails.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }
    QString LoadError() const { return m_strError; }
    QString FileName() const { return m_library.fileName(); }

    QString Name() const override { return QStringLiteral("controlcan"); }
    quint32 OpenDevice(quint32 nDevType, quint32 nDevIndex, quint32 nReserved) override;
    quint32 CloseDevice(quint32 nDevType, quint32 nDevIndex) override;
    quint32 InitCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        const STU_CAN_INIT_CONFIG& stuInit) override;
    quint32 ClearBuffer(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 StartCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 ResetCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) override;
    quint32 Transmit(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        const STU_CAN_OBJ* pSend, quint32 nCount) override;
    quint32 Receive(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex, STU_CAN_OBJ* pReceive,
        quint32 nCapacity, qint32 nWaitMs) override;
    quint32 FindUsbDevice(STU_CAN_BOARD_INFO* pInfo, int nCapacity) override;

    // Newer libraries report up to this many adapters, whatever room they are given.
    static constexpr int kMaxBoards = 50;

private:
    bool TryLoad(const QString& strName);

#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_32)
#define SERVO_VCI_CALL __stdcall
#else
#define SERVO_VCI_CALL
#endif
    using FnOpenDevice = quint32(SERVO_VCI_CALL*)(quint32, quint32, quint32);
    using FnCloseDevice = quint32(SERVO_VCI_CALL*)(quint32, quint32);
    using FnInitCan = quint32(SERVO_VCI_CALL*)(quint32, quint32, quint32, STU_CAN_INIT_CONFIG*);
    using FnChannel = quint32(SERVO_VCI_CALL*)(quint32, quint32, quint32);
    using FnTransmit = quint32(SERVO_VCI_CALL*)(quint32, quint32, quint32, STU_CAN_OBJ*, quint32);
    using FnReceive
        = quint32(SERVO_VCI_CALL*)(quint32, quint32, quint32, STU_CAN_OBJ*, quint32, qint32);
    using FnFindUsbDevice = quint32(SERVO_VCI_CALL*)(STU_CAN_BOARD_INFO*);

    QString m_strLibrary;
    QLibrary m_library;
    bool m_bLoaded = false;
    QString m_strError;
    FnOpenDevice m_pOpenDevice = nullptr;
    FnCloseDevice m_pCloseDevice = nullptr;
    FnInitCan m_pInitCan = nullptr;
    FnChannel m_pClearBuffer = nullptr;
    FnChannel m_pStartCan = nullptr;
    FnChannel m_pResetCan = nullptr;
    FnTransmit m_pTransmit = nullptr;
    FnReceive m_pReceive = nullptr;
    FnFindUsbDevice m_pFindUsbDevice = nullptr;
};

#endif // CANADAPTERCONTROLCAN_H
