#ifndef CANADAPTER_H
#define CANADAPTER_H

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>

// Records exchanged with a USB-CAN adapter, laid out byte for byte as the
// adapter maker's library expects them (they are handed to it unchanged).

// Channel initialisation: acceptance filter, SJA1000 bus timing, mode.
struct STU_CAN_INIT_CONFIG
{
    quint32 nAccCode = 0x00000000;
    quint32 nAccMask = 0xFFFFFFFF; // every frame accepted
    quint32 nReserved = 0;
    quint8 nFilter = 0;
    quint8 nTiming0 = 0x00;
    quint8 nTiming1 = 0x14; // 1000 kbit/s until an open sets the rate
    quint8 nMode = 0; // normal mode
};

// One CAN frame as the library sends and receives it.
struct STU_CAN_OBJ
{
    quint32 nId = 0;
    quint32 nTimeStamp = 0;
    quint8 nTimeFlag = 0;
    quint8 nSendType = 0;
    quint8 nRemoteFlag = 0;
    quint8 nExternFlag = 0;
    quint8 nDataLen = 0;
    quint8 abData[8] = {};
    quint8 abReserved[3] = {};
};

// Adapter information; only the serial number is read.
struct STU_CAN_BOARD_INFO
{
    quint8 abHead[11] = {};
    char szSerialNum[20] = {};
    quint8 abRest[49] = {};
};

static_assert(sizeof(STU_CAN_INIT_CONFIG) == 16, "init record layout");
static_assert(offsetof(STU_CAN_INIT_CONFIG, nFilter) == 12, "init record layout");
static_assert(offsetof(STU_CAN_INIT_CONFIG, nTiming0) == 13, "init record layout");
static_assert(offsetof(STU_CAN_INIT_CONFIG, nMode) == 15, "init record layout");
static_assert(sizeof(STU_CAN_OBJ) == 24, "frame record layout");
static_assert(offsetof(STU_CAN_OBJ, nTimeFlag) == 8, "frame record layout");
static_assert(offsetof(STU_CAN_OBJ, nDataLen) == 12, "frame record layout");
static_assert(offsetof(STU_CAN_OBJ, abData) == 13, "frame record layout");
static_assert(sizeof(STU_CAN_BOARD_INFO) == 80, "adapter record layout");
static_assert(offsetof(STU_CAN_BOARD_INFO, szSerialNum) == 11, "adapter record layout");

// Result of Receive when the device is not open (the library's failure value).
constexpr quint32 kCanReceiveFailed = 0xFFFFFFFFu;

// A USB-CAN adapter as the CAN link drives it. The operations and their results
// are those of the adapter maker's library: 1 (or a count) for success, 0 for
// failure, kCanReceiveFailed from Receive when nothing is open.
class CanAdapter
{
public:
    virtual ~CanAdapter() = default;

    // Short name for messages and settings ("controlcan", "socketcan", ...).
    virtual QString Name() const = 0;

    virtual quint32 OpenDevice(quint32 nDevType, quint32 nDevIndex, quint32 nReserved) = 0;
    virtual quint32 CloseDevice(quint32 nDevType, quint32 nDevIndex) = 0;
    virtual quint32 InitCan(
        quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex, const STU_CAN_INIT_CONFIG& stuInit)
        = 0;
    virtual quint32 ClearBuffer(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) = 0;
    virtual quint32 StartCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) = 0;
    virtual quint32 ResetCan(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex) = 0;
    // Number of frames sent.
    virtual quint32 Transmit(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        const STU_CAN_OBJ* pSend, quint32 nCount)
        = 0;
    // Number of records placed in pReceive (at most nCapacity), without
    // waiting longer than nWaitMs; kCanReceiveFailed when nothing is open.
    virtual quint32 Receive(quint32 nDevType, quint32 nDevIndex, quint32 nCanIndex,
        STU_CAN_OBJ* pReceive, quint32 nCapacity, qint32 nWaitMs)
        = 0;
    // Number of adapters present; fills at most nCapacity records.
    virtual quint32 FindUsbDevice(STU_CAN_BOARD_INFO* pInfo, int nCapacity) = 0;
};

// Where the CAN link finds its adapter (section "Can" of sysConfig.ini).
struct STU_CAN_SETTINGS
{
    // "controlcan", "socketcan", "virtualcan"; empty: the maker's library when
    // it loads, socketcan otherwise.
    QString strBackend;
    // File name or path of the maker's library; empty: the usual names.
    QString strLibrary;
    // virtualcan only: server address such as "tcp://127.0.0.1:35468";
    // empty: the plugin's default.
    QString strVirtualServer;
};

STU_CAN_SETTINGS ReadCanSettings(const QString& strIniPath = QStringLiteral("sysConfig.ini"));

// The adapter the settings ask for; falls back to socketcan when the maker's
// library is asked for (or chosen by default) and cannot be loaded.
std::unique_ptr<CanAdapter> CreateCanAdapter(const STU_CAN_SETTINGS& stuSettings);

// SJA1000 timing bytes <-> bit rate in kbit/s, for the rates the link offers.
// CanRateToTiming returns false (and leaves the bytes alone) for other rates;
// CanTimingToRate returns 0 for an unknown pair.
bool CanRateToTiming(int nKbps, quint8& nTiming0, quint8& nTiming1);
int CanTimingToRate(quint8 nTiming0, quint8 nTiming1);

#endif // CANADAPTER_H
