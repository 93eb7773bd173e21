#ifndef CANADAPTERCONTROLCAN_H
#define CANADAPTERCONTROLCAN_H

#include "canadapter.h"

#include <QLibrary>
#include <QString>

#include <vector>

class QTimer;

// The adapter maker's library (ControlCAN), loaded at run time by name so that
// the tool starts and works over other backends when it is not installed. The
// library is asked for frames: while open, a poll takes up to 2000 records
// without waiting and hands each on as a frame, every millisecond while the
// link waits for an answer and every 30 ms otherwise (the library has no event
// to wait on).
class CanAdapterControlCan : public CanAdapter
{
    Q_OBJECT
public:
    // strLibrary: file name or path; empty tries "ControlCAN" and "controlcan".
    explicit CanAdapterControlCan(const QString& strLibrary = QString(), QObject* parent = nullptr);
    ~CanAdapterControlCan() override;

    // Loads the library and resolves every call; false when either fails.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }
    QString LoadError() const { return m_strLoadError; }
    QString FileName() const { return m_library.fileName(); }

    QString Name() const override { return QStringLiteral("controlcan"); }
    // VCI_OpenDevice, VCI_ClearBuffer, VCI_InitCAN, VCI_StartCAN in turn; from a
    // successful VCI_OpenDevice on the adapter counts as open.
    bool Open(quint32 nDevIndex, const STU_CAN_INIT_CONFIG& stuInit) override;
    // VCI_ResetCAN, then VCI_CloseDevice; stays open when that fails.
    bool Close() override;
    bool Send(const QCanBusFrame& frame) override;
    QList<QByteArray> FindAdapters(int nMax) override;
    void SetReplyAwaited(bool bAwaited) override;
    // The poll's interval now.
    int PollInterval() const;

    // One poll now (the timer's work): VCI_Receive, then a frame per record.
    void Poll();

    // The library's frame record of a frame to send (identifier 0 for an error
    // frame), and the frame of a received record: identifier as received
    // (extended above 0x7FF, invalid above 0x1FFFFFFF), data frame, at most 8
    // bytes; the record's own remote and extended flags are not used.
    static STU_CAN_OBJ FrameToRecord(const QCanBusFrame& frame);
    static QCanBusFrame RecordToFrame(const STU_CAN_OBJ& stuObj);

    static constexpr quint32 kDevType = 4;
    static constexpr quint32 kCanIndex = 0;
    static constexpr int kReceiveCapacity = 2000;
    static constexpr int kPollMs = 30;
    static constexpr int kAwaitPollMs = 1;
    // Newer libraries report up to this many adapters, whatever room they are given.
    static constexpr int kMaxBoards = 50;

private:
    bool TryLoad(const QString& strName);
    // Result of Receive when nothing is open (the library's failure value).
    static constexpr quint32 kReceiveFailed = 0xFFFFFFFFu;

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
    QString m_strLoadError;
    FnOpenDevice m_pOpenDevice = nullptr;
    FnCloseDevice m_pCloseDevice = nullptr;
    FnInitCan m_pInitCan = nullptr;
    FnChannel m_pClearBuffer = nullptr;
    FnChannel m_pStartCan = nullptr;
    FnChannel m_pResetCan = nullptr;
    FnTransmit m_pTransmit = nullptr;
    FnReceive m_pReceive = nullptr;
    FnFindUsbDevice m_pFindUsbDevice = nullptr;

    quint32 m_nDevIndex = 0;
    QTimer* m_pPollTimer = nullptr;
    bool m_bPolling = false;
    std::vector<STU_CAN_OBJ> m_vecReceive;
};

#endif // CANADAPTERCONTROLCAN_H
