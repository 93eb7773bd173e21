#ifndef FAULTKIT_H
#define FAULTKIT_H

#include "modalboxcloser.h"
#include "simregisters.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QMessageBox;

// The registers of a simulated drive started with --still on a model: what the
// drive holds and therefore the only values the tool may show as read.
class DriveTruth
{
public:
    // nAlarm: the code the drive was started with (--alarm), 0 for none.
    bool Load(const QString& strModel, int nAlarm, QString* pStrError = nullptr);

    const SimRegisters& Registers() const { return m_regs; }
    // The data bytes of a read of nCount registers, as the drive sends them.
    QByteArray ReadData(quint16 nAddr, int nCount) const;
    // The whole clean reply frame of that read, CRC included.
    QByteArray ReadReply(quint16 nAddr, int nCount) const;

private:
    SimRegisters m_regs;
};

// What one run against the simulated drive counted.
struct FaultTally
{
    int nRuns = 0;
    int nRequests = 0; // requests the drive answered or withheld
    int nDropped = 0;
    int nCorrupted = 0;
    int nSplit = 0;
    int nNoise = 0;
    int nLate = 0; // replies held back past the time-out (or near it)
    int nExceptions = 0; // requests the drive refused
    int nEchoed = 0; // bytes the line echoed back
    int nReported = 0; // failures the tool showed where its pages show failures
    int nGood = 0; // values (or transfers) shown as good
    int nWrong = 0; // values shown as good that the drive did not send

    int Injected() const { return nDropped + nCorrupted + nNoise + nLate + nExceptions; }
    void Add(const FaultTally& other);
    QString Line() const;
};

// Reads the counters the simulator prints when it exits into the tally.
bool ParseSimCounters(const QString& strOutput, FaultTally& tally);

// A copy of a description file with at most nPerGroup parameters per parameter
// group, so that a fault run reads every kind of parameter in little time.
bool WriteTrimmedModel(const QString& strFrom, const QString& strTo, int nPerGroup);

// Closes every message box as it opens with its first button (a retry offered
// is taken up) and keeps "title|text" of each, so that no run blocks on a modal box.
class BoxCloser : public ModalBoxCloser
{
public:
    BoxCloser() { bPressFirst = true; }
};

// The fault options of one run: the simulator's own options.
struct FaultCase
{
    QString strName;
    QStringList listArgs;
};
// The cases for an operation. A firmware transfer makes one Modbus request (the
// boot-loader switch), so its faults always strike.
QList<FaultCase> FaultCases(const QString& strOp);

#endif // FAULTKIT_H
