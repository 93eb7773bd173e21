#ifndef SCOPECSV_H
#define SCOPECSV_H

// Recorded channels as a CSV table for other programs (spreadsheets, scripts):
// UTF-8 with a byte order mark, a header line "时间(s)" then one column per
// channel named "<name>" or "<name> (<unit>)", then one line per sample
// position with its time in seconds; a channel without a sample there has an
// empty cell. Plain code: the oscilloscope page and the command line use it.

#include "scopebuffer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QIODevice;

struct STU_SCOPE_CSV_COLUMN
{
    QString strName;
    QString strUnit; // empty when not known
    ScopeChannelBuffer data; // the samples by key; a gap (NaN) is an empty cell
};

// Hands the text to fnWrite in pieces of about a megabyte (false: it could not
// take them, and the writing stops). fnRows is called every few thousand
// sample positions with how many have been done, of (last key - first key + 1)
// over all columns; false stops the writing. False when stopped.
bool WriteScopeCsv(const std::function<bool(const QByteArray&)>& fnWrite, double dbSecondsPerKey,
    const QList<STU_SCOPE_CSV_COLUMN>& listColumns, const std::function<bool(qint64)>& fnRows = {});
// The same into a device; false when the device cannot take the text.
bool WriteScopeCsv(
    QIODevice& device, double dbSecondsPerKey, const QList<STU_SCOPE_CSV_COLUMN>& listColumns);
// Sample positions WriteScopeCsv goes through.
qint64 ScopeCsvRows(const QList<STU_SCOPE_CSV_COLUMN>& listColumns);

// A table as WriteScopeCsv writes it: the channel headers, the times and per
// channel its values (NaN for an empty cell). False when the header is not one.
bool ReadScopeCsv(QIODevice& device, QStringList& listHeaders, QVector<double>& vecTimes,
    QVector<QVector<double>>& vecColumns);

#endif // SCOPECSV_H
