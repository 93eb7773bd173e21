#ifndef SIMREGISTERS_H
#define SIMREGISTERS_H

#include <QDomElement>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

// One channel the drive can stream on the oscilloscope.
struct SimScopeChannel
{
    QString strName;
    QString strType; // type text of the description file
    quint16 nAddr = 0;
    bool b32 = false;
    bool bSigned = true;
};

// One value of a status table group.
struct SimStatusValue
{
    quint16 nAddr = 0;
    bool b32 = false;
    qint64 nMin = 0;
    qint64 nMax = 0;
};

// One switch group of the status section.
struct SimStatusSwitch
{
    quint16 nAddr = 0;
    quint16 nMask = 0; // union of the masks of its lamps
};

// The register map of a simulated drive, taken from a description file.
struct SimRegisters
{
    QHash<quint16, quint16> mapRegs; // every register the drive answers for
    QSet<quint16> setReadOnly;
    // First register of every 32-bit parameter or debug value; true when signed.
    QHash<quint16, bool> map32Signed;

    // ALARM
    int nAlarmAddr = -1;
    int nRecStart = -1;
    int nRecEnd = -1;
    int nResetAddr = -1;
    quint16 nResetVal = 0;
    int nClearAddr = -1;
    quint16 nClearVal = 0;
    QList<quint16> listAlarmCodes; // codes of the ERRCODE table (their masks)

    // STATUS
    QList<SimStatusSwitch> listSwitches;
    QList<SimStatusValue> listValues;

    // MONITOR
    QList<SimScopeChannel> listChannels;
    int nEnableAddr = -1;
    int nPeriodAddr = -1;
    int anChannelAddr[4] = { -1, -1, -1, -1 };
    int nStartAddr = -1;
    quint16 nStartVal = 0;
    int nStopAddr = -1;
    quint16 nStopVal = 0;

    // The drive's own station number on the RS-485 line (parameter P0.19, or
    // the parameter named for the station); -1 when the model has none.
    int nStationAddr = -1;

    // IAP
    int nBootAddr = -1;
    quint16 nBootVal = 0;

    int nParamCount = 0;

    bool Has(quint16 nAddr) const { return mapRegs.contains(nAddr); }
    quint16 Get(quint16 nAddr) const { return mapRegs.value(nAddr); }
    void Set(quint16 nAddr, quint16 nValue) { mapRegs[nAddr] = nValue; }
    // 32-bit values live in two registers, low word first.
    void Set32(quint16 nAddr, quint32 nValue)
    {
        mapRegs[nAddr] = quint16(nValue & 0xFFFF);
        mapRegs[quint16(nAddr + 1)] = quint16(nValue >> 16);
    }
    quint32 Get32(quint16 nAddr) const
    {
        return quint32(Get(nAddr)) | (quint32(Get(quint16(nAddr + 1))) << 16);
    }
};

// Builds the register map from the sections of a loaded description document.
// Returns an empty text on success, else what is wrong with the file.
QString LoadSimRegisters(const QDomElement& root, SimRegisters& regs);

// The synthetic signal a streamed channel carries: a smooth, repeatable raw value
// for sample number nSample of channel nChannel (its position in the channel list).
qint64 SimSignalValue(int nChannel, bool b32, bool bSigned, qint64 nSample);

#endif // SIMREGISTERS_H
