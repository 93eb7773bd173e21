/*
 * Writes and reads the JSON sidecar that holds the sample period of a plot data file.
 */
#include "plotmeta.h"

#include "savefile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int kMinPeriod = 1;
// The bounds ReadPlotMeta accepts, in 0.1 ms: 1 to 100000.
constexpr int kMaxPeriod = 100000;
} // namespace

QString PlotMetaPath(const QString& strDataPath)
{
    return strDataPath + QStringLiteral(".meta.json");
}

bool WritePlotMeta(const QString& strDataPath, const STU_PLOT_META& stuMeta, QString& strError)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("samplePeriod"), stuMeta.nPeriod);
    // The unit is written for readers of the file; ReadPlotMeta does not check it.
    obj.insert(QStringLiteral("samplePeriodUnit"), QStringLiteral("0.1ms"));
    return SaveFileAtomically(
        PlotMetaPath(strDataPath), QJsonDocument(obj).toJson(QJsonDocument::Indented), strError);
}

bool ReadPlotMeta(const QString& strDataPath, STU_PLOT_META& stuMeta)
{
    stuMeta = STU_PLOT_META();
    QFile file(PlotMetaPath(strDataPath));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 64 KiB. Invalid JSON or a missing key yields 0, which fails the range check.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(64 * 1024));
    const int nPeriod = doc.object().value(QStringLiteral("samplePeriod")).toInt(0);
    if (nPeriod < kMinPeriod || nPeriod > kMaxPeriod)
        return false;
    stuMeta.nPeriod = nPeriod;
    return true;
}
