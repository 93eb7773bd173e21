#ifndef PLOTMETA_H
#define PLOTMETA_H

// What a plot data file cannot hold itself, kept in a small JSON file beside
// it (<file>.meta.json): the sample period the recording was made with. The
// plot data file stays exactly as before, so a reader that knows only that
// format reads it unchanged.

#include <QString>

struct STU_PLOT_META
{
    int nPeriod = 0; // sample period in 0.1 ms; 0: not known
};

QString PlotMetaPath(const QString& strDataPath);

// Writes the sidecar of strDataPath in one piece. False with strError set when
// it could not be written.
bool WritePlotMeta(const QString& strDataPath, const STU_PLOT_META& stuMeta, QString& strError);

// Reads the sidecar of strDataPath. False (stuMeta left at its defaults) when
// there is none or it does not hold a usable period.
bool ReadPlotMeta(const QString& strDataPath, STU_PLOT_META& stuMeta);

#endif // PLOTMETA_H
