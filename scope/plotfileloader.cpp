#include "plotfileloader.h"

#include "cloadplotdata.h"
#include "plotdatafile.h"

#include <QFile>
#include <QTextStream>

PlotFileLoader::PlotFileLoader(QObject* parent)
    : QObject(parent)
{
}

PlotFileLoader::~PlotFileLoader()
{
    for (CLoadPlotData* pThread : qAsConst(m_listThreads)) {
        pThread->requestInterruption();
        pThread->wait();
        delete pThread;
    }
}

PlotFileLoader::Outcome PlotFileLoader::Load(const QString& strPath)
{
    m_strError.clear();
    // Points of an earlier file must not land in this one's graphs.
    if (IsLoading())
        return Outcome::Busy;
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_strError = file.errorString();
        return Outcome::OpenFailed;
    }
    QTextStream stream(&file);
    STU_PLOT_FILE stuFile;
    STU_PLOT_FILE_ERROR stuError;
    if (ParsePlotDataFile(stream, stuFile, &stuError) != 0) {
        // Where it stopped, so that nothing is left to guess (or shown as zeros).
        const QString strWhere = stuError.bDataRow ? QStringLiteral("第 %1 行的数据不是数值：%2")
                                                   : QStringLiteral("第 %1 行：%2");
        m_strError = strWhere.arg(stuError.nLine).arg(stuError.strText);
        return Outcome::ParseFailed;
    }
    file.close();

    m_listNames.clear();
    for (int k = 0; k < 4; ++k) {
        m_listNames.append(stuFile.mapNames.value(k));
        m_abHas[k] = stuFile.mapLines.contains(k);
    }
    m_nFinished = 0;
    // Each thread keeps its own copy of its lines until it is deleted.
    for (auto it = stuFile.mapLines.constBegin(); it != stuFile.mapLines.constEnd(); ++it)
        m_listThreads.append(new CLoadPlotData(it.key(), it.value()));
    for (CLoadPlotData* pThread : qAsConst(m_listThreads)) {
        connect(pThread, &QThread::finished, this, &PlotFileLoader::OnThreadFinished);
        connect(pThread, &CLoadPlotData::sigSendPlotBatch, this, &PlotFileLoader::sigValues,
            Qt::QueuedConnection);
        pThread->start();
    }
    if (m_listThreads.isEmpty())
        emit sigFinished(); // a parsed file has a section; the buttons must not stay off
    return Outcome::Started;
}

void PlotFileLoader::OnThreadFinished()
{
    ++m_nFinished;
    if (m_nFinished < m_listThreads.size())
        return;
    m_nFinished = 0;
    for (CLoadPlotData* pThread : qAsConst(m_listThreads)) {
        pThread->wait();
        delete pThread;
    }
    m_listThreads.clear();
    emit sigFinished();
}
