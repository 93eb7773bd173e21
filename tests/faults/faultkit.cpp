/*
 * Supports the fault tests with five helpers. DriveTruth loads a model's registers through the
 * simulator core, built with status motion off and a chosen alarm, so a test can compute the bytes
 * of a clean reply for any read. FaultTally holds one operation's counters; Add sums tallies
 * across runs, and Line formats them for the report. ParseSimCounters adds the counters the
 * simulator prints on exit. WriteTrimmedModel writes a smaller copy of a description file, and
 * FaultCases gives the simulator arguments for each fault case of an operation.
 */
#include "faultkit.h"

#include "servoframe.h"
#include "simcore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>

// Returns false with a message when the file cannot be opened, is not XML, or LoadSimRegisters
// reports an error; m_regs is left as it was in each of these cases.
bool DriveTruth::Load(const QString& strModel, int nAlarm, QString* pStrError)
{
    QFile file(strModel);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        if (pStrError)
            *pStrError = QStringLiteral("cannot read ") + strModel;
        return false;
    }
    SimRegisters regs;
    const QString strError = LoadSimRegisters(doc.documentElement(), regs);
    if (!strError.isEmpty()) {
        if (pStrError)
            *pStrError = strError;
        return false;
    }
    // The drive's core as the simulator builds it with --still and --alarm.
    SimOptions opts;
    opts.bMoveStatus = false;
    opts.nAlarm = nAlarm;
    SimCore core(regs, opts);
    // The registers come from the core rather than from regs as loaded, so they are what a core
    // built with these options holds.
    m_regs = core.Registers();
    return true;
}

// Each register goes out high byte first, so 0x0201 becomes 02 01. A count of 0 gives an empty
// array, and addresses past 0xFFFF wrap through the quint16 cast.
QByteArray DriveTruth::ReadData(quint16 nAddr, int nCount) const
{
    QByteArray baData;
    for (int i = 0; i < nCount; ++i) {
        const quint16 v = m_regs.Get(quint16(nAddr + i));
        baData.append(char(v >> 8)).append(char(v & 0xFF));
    }
    return baData;
}

// Builds the frame as slave 1, function 3, byte count, data, then CRC. One register holding 0x0064
// gives 01 03 02 00 64 followed by the two CRC bytes.
QByteArray DriveTruth::ReadReply(quint16 nAddr, int nCount) const
{
    QByteArray baFrame;
    baFrame.append(char(0x01)).append(char(0x03)).append(char(2 * nCount));
    baFrame.append(ReadData(nAddr, nCount));
    AppendCrc16(baFrame);
    return baFrame;
}

void FaultTally::Add(const FaultTally& other)
{
    // Every counter is summed, nRuns included, so a total over several Finish calls counts its
    // runs.
    nRuns += other.nRuns;
    nRequests += other.nRequests;
    nDropped += other.nDropped;
    nCorrupted += other.nCorrupted;
    nSplit += other.nSplit;
    nNoise += other.nNoise;
    nLate += other.nLate;
    nExceptions += other.nExceptions;
    nEchoed += other.nEchoed;
    nReported += other.nReported;
    nGood += other.nGood;
    nWrong += other.nWrong;
}

QString FaultTally::Line() const
{
    return QStringLiteral("%1 runs, %2 requests, %3 failures injected (%4 dropped, %5 corrupted, "
                          "%6 noise, %7 late, %8 refused; %9 split, %10 bytes echoed), %11 "
                          "failures reported, %12 shown good, %13 wrong")
        .arg(nRuns)
        .arg(nRequests)
        .arg(Injected())
        .arg(nDropped)
        .arg(nCorrupted)
        .arg(nNoise)
        .arg(nLate)
        .arg(nExceptions)
        .arg(nSplit)
        .arg(nEchoed)
        .arg(nReported)
        .arg(nGood)
        .arg(nWrong);
}

// The first pattern is required; its second capture (replies) is matched but never added. The
// second pattern is optional, and its .* skips whatever the simulator prints between the
// exceptions and the echoed bytes. The function returns true as soon as the first pattern matches,
// even when the second does not.
bool ParseSimCounters(const QString& strOutput, FaultTally& tally)
{
    static const QRegularExpression re(
        QStringLiteral("(\\d+) requests, (\\d+) replies, (\\d+) dropped, (\\d+) corrupted, "
                       "(\\d+) split, (\\d+) noise"));
    const QRegularExpressionMatch match = re.match(strOutput);
    if (!match.hasMatch())
        return false;
    tally.nRequests += match.captured(1).toInt();
    tally.nDropped += match.captured(3).toInt();
    tally.nCorrupted += match.captured(4).toInt();
    tally.nSplit += match.captured(5).toInt();
    tally.nNoise += match.captured(6).toInt();
    static const QRegularExpression reMore(
        QStringLiteral("(\\d+) late, (\\d+) exceptions, .*, (\\d+) echoed bytes"));
    const QRegularExpressionMatch more = reMore.match(strOutput);
    if (more.hasMatch()) {
        tally.nLate += more.captured(1).toInt();
        tally.nExceptions += more.captured(2).toInt();
        tally.nEchoed += more.captured(3).toInt();
    }
    return true;
}

// Keeps the first nPerGroup element children of each PARAMGROUP under the root's first PARAMS.
// Text and comment nodes are neither counted nor removed. With nPerGroup 4, a group of 10
// parameters keeps its first 4, and a value of 0 or less empties every group.
bool WriteTrimmedModel(const QString& strFrom, const QString& strTo, int nPerGroup)
{
    QFile in(strFrom);
    QDomDocument doc;
    if (!in.open(QIODevice::ReadOnly) || !doc.setContent(&in))
        return false;
    const QDomElement params = doc.documentElement().firstChildElement(QStringLiteral("PARAMS"));
    for (QDomElement group = params.firstChildElement(QStringLiteral("PARAMGROUP"));
         !group.isNull(); group = group.nextSiblingElement(QStringLiteral("PARAMGROUP"))) {
        QList<QDomNode> listDrop;
        int nKept = 0;
        for (QDomNode node = group.firstChild(); !node.isNull(); node = node.nextSibling()) {
            if (!node.isElement())
                continue;
            if (nKept < nPerGroup)
                ++nKept;
            else
                listDrop.append(node);
        }
        // Nodes are removed only after the walk, because removing a node inside the walk would cut
        // the nextSibling chain the loop follows.
        for (QDomNode& node : listDrop)
            group.removeChild(node);
    }
    QFile out(strTo);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The copy is written with an indent of 2; false is returned only when reading the source or
    // opening the target fails.
    out.write(doc.toByteArray(2));
    return true;
}

QList<FaultCase> FaultCases(const QString& strOp)
{
    // Firmware faults use a probability of 1, so they hit the single switch request. Every other
    // name, unknown ones included, gets the second list with fractional rates.
    if (strOp == QLatin1String("firmware")) {
        return {
            { QStringLiteral("drop"), { "--drop", "1" } },
            { QStringLiteral("corrupt"), { "--corrupt", "1" } },
            { QStringLiteral("split"), { "--split" } },
            { QStringLiteral("noise"), { "--noise", "1" } },
            { QStringLiteral("mixed"), { "--corrupt", "1", "--split", "--noise", "1" } },
        };
    }
    return {
        { QStringLiteral("drop"), { "--drop", "0.1" } },
        { QStringLiteral("corrupt"), { "--corrupt", "0.2" } },
        { QStringLiteral("split"), { "--split" } },
        { QStringLiteral("noise"), { "--noise", "0.3" } },
        { QStringLiteral("mixed"),
            { "--drop", "0.05", "--corrupt", "0.1", "--split", "--noise", "0.15" } },
        // Answers around the time-out: every fourth past it, or all of them scattered
        // across it; a line that echoes every request; registers the drive refuses
        // (one parameter, one status value, one alarm record).
        { QStringLiteral("late"), { "--late-every", "4", "--late-ms", "450" } },
        { QStringLiteral("jitter"), { "--jitter", "300-450" } },
        { QStringLiteral("echo"), { "--echo" } },
        { QStringLiteral("refused"), { "--exception", "2003H,4010H,3012H" } },
    };
}
