/*
 * Turns two cursor positions, given in sample keys, into a readout. ReadCursors multiplies the
 * keys by the seconds-per-key factor and reads each channel through NearestSampleValue.
 * CursorReadoutText then formats the result, with FormatScopeTime choosing ms or s and ValueText
 * showing a dash for NaN.
 */
#include "scopecursors.h"

#include "scopebuffer.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

double NearestSampleValue(const ScopeChannelBuffer& data, double dbKey)
{
    if (data.IsEmpty() || std::isnan(dbKey))
        return std::numeric_limits<double>::quiet_NaN();
    // The key becomes a buffer index clamped to the recorded range, so a cursor outside the
    // recording reads the end sample; e.g. FirstKey 100, Size 50, key 160.7 gives 60.7, clamped to
    // 49.
    const double dbIndex = qBound(0.0, dbKey - double(data.FirstKey()), double(data.Size() - 1));
    // Worked numbers: index 3.5 has fraction 0.5, which is not above half, so sample 3 is read;
    // index 3.6 reads sample 4.
    const double dbBefore = std::floor(dbIndex);
    // Keys are whole samples: the earlier one unless the key lies past halfway.
    return data.At(qint64(dbIndex - dbBefore > 0.5 ? dbBefore + 1 : dbBefore));
}

STU_CURSOR_READOUT ReadCursors(const QList<STU_CURSOR_CHANNEL>& listChannels, double dbKey1,
    double dbKey2, double dbSecondsPerKey)
{
    STU_CURSOR_READOUT stu;
    stu.adbKey[0] = dbKey1;
    stu.adbKey[1] = dbKey2;
    stu.adbSeconds[0] = dbKey1 * dbSecondsPerKey;
    stu.adbSeconds[1] = dbKey2 * dbSecondsPerKey;
    stu.dbDeltaSeconds = (dbKey2 - dbKey1) * dbSecondsPerKey;
    for (const STU_CURSOR_CHANNEL& ch : listChannels) {
        // A channel without a buffer reads NaN at both cursors, so its delta is NaN as well and
        // the text shows a dash.
        const double db1 = ch.pData ? NearestSampleValue(*ch.pData, dbKey1)
                                    : std::numeric_limits<double>::quiet_NaN();
        const double db2 = ch.pData ? NearestSampleValue(*ch.pData, dbKey2)
                                    : std::numeric_limits<double>::quiet_NaN();
        stu.listNames.append(ch.strName);
        stu.vecValue1.append(db1);
        stu.vecValue2.append(db2);
        stu.vecDelta.append(db2 - db1);
    }
    return stu;
}

double ScopeSecondsPerKey(int nPeriod)
{
    // A period of 5 gives 0.0005 s per key; zero or a negative period gives 0, which makes every
    // time in the readout 0.
    return nPeriod > 0 ? nPeriod * 1e-4 : 0.0;
}

QString FormatScopeTime(double dbSeconds)
{
    if (std::abs(dbSeconds) < 1.0)
        return QString::number(dbSeconds * 1000.0, 'g', 6) + QStringLiteral(" ms");
    return QString::number(dbSeconds, 'g', 6) + QStringLiteral(" s");
}

namespace {
QString ValueText(double dbValue)
{
    return std::isnan(dbValue) ? QStringLiteral("—") : QString::number(dbValue, 'g', 6);
}
} // namespace

QString CursorReadoutText(const STU_CURSOR_READOUT& stu)
{
    QStringList lines;
    lines.append(QCoreApplication::translate("ScopeCursors", "C1 %1   C2 %2   （取最近采样点）")
                     .arg(FormatScopeTime(stu.adbSeconds[0]), FormatScopeTime(stu.adbSeconds[1])));
    QString strDelta = QStringLiteral("Δt %1").arg(FormatScopeTime(stu.dbDeltaSeconds));
    // Cursors on the same key leave out the frequency instead of dividing by zero; the absolute
    // value keeps 1/Δt positive when cursor 2 lies left of cursor 1.
    if (stu.dbDeltaSeconds != 0.0)
        strDelta += QStringLiteral("   1/Δt %1 Hz")
                        .arg(QString::number(1.0 / std::abs(stu.dbDeltaSeconds), 'g', 6));
    lines.append(strDelta);
    for (int i = 0; i < stu.listNames.size(); ++i)
        lines.append(QStringLiteral("%1: %2 → %3   ΔY %4")
                         .arg(stu.listNames.at(i), ValueText(stu.vecValue1.at(i)),
                             ValueText(stu.vecValue2.at(i)), ValueText(stu.vecDelta.at(i))));
    return lines.join(QLatin1Char('\n'));
}
