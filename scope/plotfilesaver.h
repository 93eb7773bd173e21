#ifndef PLOTFILESAVER_H
#define PLOTFILESAVER_H

// Saving a recording as a plot data file (or exporting it as CSV) without
// widgets, on a worker thread: the channels are taken as snapshots of their
// buffers (the plot may go on), written in pieces through a temporary file
// that replaces the old one only when complete. Cancelling keeps the old file.

#include "scopebuffer.h"
#include "scopecsv.h"
#include "scopefilejob.h"

#include <QList>

struct STU_PLOT_SAVE_CHANNEL
{
    int nChannel = 0;
    QString strName;
    ScopeChannelBuffer data;
};

class PlotFileSaver : public ScopeFileJob
{
    Q_OBJECT
public:
    explicit PlotFileSaver(QObject* parent = nullptr);

    // Starts writing the sections in the given order; false when a save runs.
    bool Save(const QString& strPath, const QList<STU_PLOT_SAVE_CHANNEL>& listChannels);
    // Starts writing a CSV table of the columns (see WriteScopeCsv); false
    // when a save runs.
    bool ExportCsv(const QString& strPath, double dbSecondsPerKey,
        const QList<STU_SCOPE_CSV_COLUMN>& listColumns);
    bool IsSaving() const { return IsRunning(); }

private:
    int Write(const QString& strPath, const QList<STU_PLOT_SAVE_CHANNEL>& listChannels);
    int WriteCsv(const QString& strPath, double dbSecondsPerKey,
        const QList<STU_SCOPE_CSV_COLUMN>& listColumns);
};

#endif // PLOTFILESAVER_H
