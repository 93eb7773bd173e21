#ifndef SCOPECURSORS_H
#define SCOPECURSORS_H

// The two measurement cursors' readout, without widgets: each cursor reads
// every channel at the recorded sample nearest to it (no interpolation, so a
// value shown is one the drive sent), and the pair gives the time between
// them, its inverse and each channel's difference.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

class ScopeChannelBuffer;

struct STU_CURSOR_CHANNEL
{
    QString strName;
    const ScopeChannelBuffer* pData = nullptr;
};

struct STU_CURSOR_READOUT
{
    double adbKey[2] = { 0.0, 0.0 }; // the cursors' positions, in samples
    double adbSeconds[2] = { 0.0, 0.0 };
    double dbDeltaSeconds = 0.0; // cursor 2 minus cursor 1
    QStringList listNames;
    // Per channel, at the sample nearest to each cursor; NaN without samples.
    QVector<double> vecValue1;
    QVector<double> vecValue2;
    QVector<double> vecDelta; // value 2 minus value 1
};

// The value of the sample nearest to dbKey (the earlier one on a tie); NaN
// when there is none.
double NearestSampleValue(const ScopeChannelBuffer& data, double dbKey);

STU_CURSOR_READOUT ReadCursors(const QList<STU_CURSOR_CHANNEL>& listChannels, double dbKey1,
    double dbKey2, double dbSecondsPerKey);

// Seconds per sample from a period in 0.1 ms.
double ScopeSecondsPerKey(int nPeriod);

// A time for people: "12.5 ms" below one second, else "1.25 s" (6 significant digits).
QString FormatScopeTime(double dbSeconds);

// The readout as lines of text for the plot.
QString CursorReadoutText(const STU_CURSOR_READOUT& stuReadout);

#endif // SCOPECURSORS_H
