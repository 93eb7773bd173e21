#ifndef CANADAPTER_H
#define CANADAPTER_H

#include "servopaths.h"

#include <QByteArray>
#include <QCanBusFrame>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <memory>

// Records exchanged with a USB-CAN adapter, laid out byte for byte as the
// adapter maker's library expects them (they are handed to it unchanged). The
// initialisation record also carries the bus timing to the other backends.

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

// A USB-CAN adapter (or CAN interface) as the CAN link drives it: opened on
// one channel at a bus timing, handed frames to send, and delivering the frames
// it receives as signals. Adapters that must be asked for frames (the maker's
// library) poll on their own; adapters that connect in the background report
// the outcome of the open with sigStateChanged. Everything runs on the thread
// the adapter lives on (the GUI thread).
class CanAdapter : public QObject
{
    Q_OBJECT
public:
    enum State
    {
        Closed,
        Opening,
        Opened,
    };
    Q_ENUM(State)

    explicit CanAdapter(QObject* parent = nullptr);
    ~CanAdapter() override;

    // Short name for messages and settings ("controlcan", "socketcan", ...).
    virtual QString Name() const = 0;

    // Opens adapter nDevIndex with the acceptance filter and bus timing of
    // stuInit. True: open, or opening (then sigStateChanged tells the outcome).
    // False: the open failed (ErrorString says why); an adapter that was reached
    // before the failure may stay open, so that Close releases it.
    virtual bool Open(quint32 nDevIndex, const STU_CAN_INIT_CONFIG& stuInit) = 0;
    // False when the adapter refused to close; it then stays open.
    virtual bool Close() = 0;
    virtual bool Send(const QCanBusFrame& frame) = 0;
    // The serial numbers of the adapters present, as they report them (at most nMax).
    virtual QList<QByteArray> FindAdapters(int nMax) = 0;
    // Whether the link waits for the drive's answer to a request: an adapter that
    // must be asked for frames asks often then, and seldom otherwise.
    virtual void SetReplyAwaited(bool bAwaited) { Q_UNUSED(bAwaited) }

    State GetState() const { return m_eState; }
    bool IsOpen() const { return m_eState == Opened; }
    QString ErrorString() const { return m_strError; }

signals:
    // One received frame; the receiver has handled it before the next one comes.
    void sigFrameReceived(const QCanBusFrame& frame);
    void sigStateChanged(int nState);
    void sigErrorOccurred(const QString& strError);

protected:
    void SetState(State eState);
    // Stores the reason and emits sigErrorOccurred.
    void SetError(const QString& strError);

private:
    State m_eState = Closed;
    QString m_strError;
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

STU_CAN_SETTINGS ReadCanSettings(const QString& strIniPath = ServoSettingsFile());

// The adapter the settings ask for; falls back to socketcan when the maker's
// library is asked for (or chosen by default) and cannot be loaded.
std::unique_ptr<CanAdapter> CreateCanAdapter(const STU_CAN_SETTINGS& stuSettings);

// SJA1000 timing bytes <-> bit rate in kbit/s, for the rates the link offers.
// CanRateToTiming returns false (and leaves the bytes alone) for other rates;
// CanTimingToRate returns 0 for an unknown pair.
bool CanRateToTiming(int nKbps, quint8& nTiming0, quint8& nTiming1);
int CanTimingToRate(quint8 nTiming0, quint8 nTiming1);

#endif // CANADAPTER_H
