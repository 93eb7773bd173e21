/*
 * Runs plot-file saves and CSV exports as ScopeFileJob work on its worker. Save and ExportCsv
 * refuse while a job runs, set the progress total (values or rows) and start a lambda that holds
 * its own copies of the path and the inputs. Each worker writes through AtomicFileWriter, cancels
 * it when a cancel was asked for and commits it only when everything was written.
 */
#include "plotfilesaver.h"

#include "plotdatafile.h"
#include "savefile.h"

#include <QBuffer>
#include <QTextStream>

namespace {
// Text collects in memory until it reaches 1 MiB and is then handed to the writer in one piece.
constexpr int kPieceBytes = 1 << 20;
} // namespace

PlotFileSaver::PlotFileSaver(QObject* parent)
    : ScopeFileJob(parent)
{
}

bool PlotFileSaver::Save(const QString& strPath, const QList<STU_PLOT_SAVE_CHANNEL>& listChannels)
{
    if (IsRunning())
        return false;
    qint64 nTotal = 0;
    for (const STU_PLOT_SAVE_CHANNEL& ch : listChannels)
        nTotal += ch.data.Size();
    Start(nTotal, [this, strPath, listChannels] { return Write(strPath, listChannels); });
    return true;
}

int PlotFileSaver::Write(const QString& strPath, const QList<STU_PLOT_SAVE_CHANNEL>& listChannels)
{
    AtomicFileWriter writer(strPath);
    if (!writer.Open())
        return WorkerFailed(writer.Error());
    // Text mode as a file opened for text would write it (line ends).
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    bool bFailed = false;
    // Pushes the stream's text into the buffer, writes it, then empties and rewinds the buffer. A
    // write error sets bFailed, so that the stop is not taken for a cancel.
    const auto flush = [&] {
        stream.flush();
        if (!writer.Write(buffer.data())) {
            bFailed = true;
            return false;
        }
        buffer.buffer().clear();
        buffer.seek(0);
        return true;
    };
    qint64 nBefore = 0;
    for (const STU_PLOT_SAVE_CHANNEL& ch : listChannels) {
        const bool bWhole
            = WritePlotSection(stream, ch.nChannel, ch.strName, ch.data, [&](qint64 nValues) {
                  SetDone(nBefore + nValues);
                  // Returning false ends the section, either on a cancel or when a flush fails. A
                  // flush happens only once the buffer has grown to a piece.
                  return !IsCancelRequested() && (buffer.size() < kPieceBytes || flush());
              });
        if (!bWhole)
            break;
        nBefore += ch.data.Size();
    }
    // A write failure takes precedence over a cancel, so an error is reported rather than a
    // cancellation.
    if (!bFailed && IsCancelRequested()) {
        writer.Cancel();
        return kCancelled;
    }
    // The last flush writes what is left below a full piece before the commit.
    if (bFailed || !flush() || !writer.Commit())
        return WorkerFailed(writer.Error());
    return kDone;
}

bool PlotFileSaver::ExportCsv(
    const QString& strPath, double dbSecondsPerKey, const QList<STU_SCOPE_CSV_COLUMN>& listColumns)
{
    if (IsRunning())
        return false;
    Start(ScopeCsvRows(listColumns), [this, strPath, dbSecondsPerKey, listColumns] {
        return WriteCsv(strPath, dbSecondsPerKey, listColumns);
    });
    return true;
}

int PlotFileSaver::WriteCsv(
    const QString& strPath, double dbSecondsPerKey, const QList<STU_SCOPE_CSV_COLUMN>& listColumns)
{
    AtomicFileWriter writer(strPath);
    if (!writer.Open())
        return WorkerFailed(writer.Error());
    bool bFailed = false;
    const bool bWhole = WriteScopeCsv(
        [&](const QByteArray& baPart) {
            bFailed = !writer.Write(baPart);
            return !bFailed;
        },
        dbSecondsPerKey, listColumns,
        [this](qint64 nRows) {
            SetDone(nRows);
            return !IsCancelRequested();
        });
    // As in Write, a failed write is reported as an error even when a cancel was also asked for.
    if (!bFailed && IsCancelRequested()) {
        writer.Cancel();
        return kCancelled;
    }
    if (!bWhole || !writer.Commit())
        return WorkerFailed(writer.Error());
    return kDone;
}
