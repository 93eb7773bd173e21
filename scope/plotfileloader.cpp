#include "plotfileloader.h"

#include <QFile>
#include <QTextStream>

namespace {
QString ErrorWhere(const STU_PLOT_FILE_ERROR& stuError)
{
    // Where it stopped, so that nothing is left to guess (or shown as zeros).
    const QString strWhere = stuError.bDataRow ? PlotFileLoader::tr("第 %1 行的数据不是数值：%2")
                                               : PlotFileLoader::tr("第 %1 行：%2");
    return strWhere.arg(stuError.nLine).arg(stuError.strText);
}
} // namespace

PlotFileLoader::PlotFileLoader(QObject* parent)
    : ScopeFileJob(parent)
{
}

QString PlotFileLoader::ErrorText() const
{
    return m_strRefusal.isEmpty() ? ScopeFileJob::ErrorText() : m_strRefusal;
}

PlotFileLoader::Outcome PlotFileLoader::Load(const QString& strPath)
{
    m_strRefusal.clear();
    // Channels of an earlier file must not mix with this one's.
    if (IsRunning())
        return Outcome::Busy;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_strRefusal = file.errorString();
        return Outcome::OpenFailed;
    }
    // The first line at once, so that a file of another kind is refused
    // before anything is shown as loading.
    QString strFirst = QTextStream(&file).readLine();
    QTextStream streamFirst(&strFirst, QIODevice::ReadOnly);
    STU_PLOT_FILE_DATA stuFirst;
    STU_PLOT_FILE_ERROR stuError;
    if (ReadPlotDataFile(streamFirst, stuFirst, &stuError, {}) != 0) {
        m_strRefusal = ErrorWhere(stuError);
        return Outcome::ParseFailed;
    }
    m_result = STU_PLOT_FILE_DATA();
    Start(file.size(), [this, strPath] { return Read(strPath); });
    return Outcome::Started;
}

int PlotFileLoader::Read(const QString& strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return WorkerFailed(file.errorString());
    QTextStream stream(&file);
    STU_PLOT_FILE_ERROR stuError;
    switch (ReadPlotDataFile(stream, m_result, &stuError, [this, &file] {
        SetDone(file.pos());
        return !IsCancelRequested();
    })) {
    case 0:
        return kDone;
    case 1:
        return kCancelled;
    default:
        return WorkerFailed(ErrorWhere(stuError));
    }
}

void PlotFileLoader::Finished()
{
    if (!Succeeded())
        m_result = STU_PLOT_FILE_DATA();
}
