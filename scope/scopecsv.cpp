/*
 * Writes recorded channels as a CSV table with a time column, and reads such a table back. Rows
 * cover the combined key span of all columns, each key turned into seconds, with empty cells where
 * a column has no value or a gap. Output collects in a buffer that goes to fnWrite in slices of
 * about a megabyte, while fnRows reports progress and can cancel. The reader expects the same time
 * header and skips lines whose cell count does not match.
 */
#include "scopecsv.h"

#include <QIODevice>
#include <cmath>
#include <limits>

namespace {
const char kBom[] = "\xEF\xBB\xBF";

QString Cell(const QString& strText)
{
    // Quotes a cell that holds a comma or a quote and doubles inner quotes, so a"b becomes "a""b".
    QString str = strText;
    if (str.contains(QLatin1Char(',')) || str.contains(QLatin1Char('"'))) {
        str.replace(QLatin1String("\""), QLatin1String("\"\""));
        str = QLatin1Char('"') + str + QLatin1Char('"');
    }
    return str;
}

QByteArray Number(double dbValue)
{
    // Uses 15 significant digits, so 0.1 prints as 0.1 rather than 0.10000000000000001.
    return QByteArray::number(dbValue, 'g', 15);
}
} // namespace

namespace {
// First and last key over the columns that have samples; false when none has.
bool KeySpan(const QList<STU_SCOPE_CSV_COLUMN>& listColumns, qint64& nFirst, qint64& nLast)
{
    bool bAny = false;
    for (const STU_SCOPE_CSV_COLUMN& col : listColumns) {
        if (col.data.IsEmpty())
            continue;
        const qint64 nColLast = col.data.KeyAt(col.data.Size() - 1);
        // The span runs from the smallest first key to the largest last key over the non-empty
        // columns.
        nFirst = bAny ? qMin(nFirst, col.data.FirstKey()) : col.data.FirstKey();
        nLast = bAny ? qMax(nLast, nColLast) : nColLast;
        bAny = true;
    }
    return bAny;
}
} // namespace

qint64 ScopeCsvRows(const QList<STU_SCOPE_CSV_COLUMN>& listColumns)
{
    qint64 nFirst = 0;
    // With no samples KeySpan leaves nLast at -1 and returns false, which gives 0 rows.
    qint64 nLast = -1;
    return KeySpan(listColumns, nFirst, nLast) ? nLast - nFirst + 1 : 0;
}

bool WriteScopeCsv(const std::function<bool(const QByteArray&)>& fnWrite, double dbSecondsPerKey,
    const QList<STU_SCOPE_CSV_COLUMN>& listColumns, const std::function<bool(qint64)>& fnRows)
{
    QByteArray baOut(kBom);
    QStringList listHeader { QStringLiteral("时间(s)") };
    for (const STU_SCOPE_CSV_COLUMN& col : listColumns)
        listHeader.append(
            Cell(col.strUnit.isEmpty() ? col.strName
                                       : QStringLiteral("%1 (%2)").arg(col.strName, col.strUnit)));
    baOut += listHeader.join(QLatin1Char(',')).toUtf8() + "\r\n";

    // One line per sample position that some channel has.
    qint64 nFirst = 0;
    qint64 nLast = -1;
    // With no samples nLast stays -1, below nFirst 0, so only the header is written.
    KeySpan(listColumns, nFirst, nLast);
    QByteArray baLine;
    for (qint64 nKey = nFirst; nKey <= nLast; ++nKey) {
        baLine = Number(double(nKey) * dbSecondsPerKey);
        // A row whose every cell is missing or NaN is left out, but its key still counts toward
        // progress.
        bool bAny = false;
        for (const STU_SCOPE_CSV_COLUMN& col : listColumns) {
            baLine += ',';
            const qint64 i = nKey - col.data.FirstKey();
            if (i < 0 || i >= col.data.Size())
                continue;
            const double dbValue = col.data.At(i);
            if (std::isnan(dbValue))
                continue;
            baLine += Number(dbValue);
            bAny = true;
        }
        if (bAny)
            baOut += baLine + "\r\n";
        // Flushes once the buffer passes 1 MiB; a failed write aborts the export.
        if (baOut.size() > (1 << 20)) {
            if (!fnWrite(baOut))
                return false;
            baOut.clear();
        }
        // Every 4096 keys fnRows gets the count done so far (4096 after the first batch); false
        // from it cancels without writing the rest.
        if ((nKey - nFirst) % 4096 == 4095 && fnRows && !fnRows(nKey - nFirst + 1))
            return false;
    }
    return fnWrite(baOut);
}

bool WriteScopeCsv(
    QIODevice& device, double dbSecondsPerKey, const QList<STU_SCOPE_CSV_COLUMN>& listColumns)
{
    // Succeeds only when the device accepts every byte of each slice.
    return WriteScopeCsv([&device](const QByteArray& ba) { return device.write(ba) == ba.size(); },
        dbSecondsPerKey, listColumns);
}

bool ReadScopeCsv(QIODevice& device, QStringList& listHeaders, QVector<double>& vecTimes,
    QVector<QVector<double>>& vecColumns)
{
    listHeaders.clear();
    vecTimes.clear();
    vecColumns.clear();
    QByteArray baLine = device.readLine();
    // Strips the three-byte kBom prefix when present.
    if (baLine.startsWith(kBom))
        baLine.remove(0, 3);
    QStringList listHead = QString::fromUtf8(baLine).trimmed().split(QLatin1Char(','));
    // Splitting an empty line gives one empty string, so the header check rejects it.
    if (listHead.isEmpty() || !listHead.first().startsWith(QStringLiteral("时间")))
        return false;
    listHead.removeFirst();
    listHeaders = listHead;
    vecColumns.resize(listHeaders.size());
    while (!device.atEnd()) {
        const QStringList listCells
            = QString::fromUtf8(device.readLine()).trimmed().split(QLatin1Char(','));
        // Lines with the wrong cell count, blank ones included, are skipped, so vecTimes and every
        // column keep the same length.
        if (listCells.size() != listHeaders.size() + 1)
            continue;
        vecTimes.append(listCells.first().toDouble());
        for (int c = 0; c < listHeaders.size(); ++c) {
            bool bOk = false;
            const double dbValue = listCells.at(c + 1).toDouble(&bOk);
            // An empty or non-numeric cell becomes NaN, matching the gaps that the writer leaves
            // empty.
            vecColumns[c].append(bOk ? dbValue : std::numeric_limits<double>::quiet_NaN());
        }
    }
    return true;
}
