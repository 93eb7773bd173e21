/*
 * Creates one QThread per Start to run the worker function, sharing the cancel flag and done count
 * with it through atomics. When the thread ends, OnThreadFinished deletes it, copies the worker's
 * error text and calls Finished before emitting sigFinished.
 */
#include "scopefilejob.h"

#include <QThread>
#include <algorithm>

ScopeFileJob::ScopeFileJob(QObject* parent)
    : QObject(parent)
{
}

ScopeFileJob::~ScopeFileJob()
{
    if (m_pThread) {
        m_bCancel = true;
        m_pThread->wait();
        delete m_pThread;
    }
}

int ScopeFileJob::Progress() const
{
    if (!IsRunning())
        return 1000;
    if (m_nTotal <= 0)
        return 0;
    // Multiplying before dividing keeps per-mille precision; the clamp holds the result at 1000 if
    // the worker reports more than nTotal.
    return int(std::clamp<qint64>(m_nDone.load() * 1000 / m_nTotal, 0, 1000));
}

void ScopeFileJob::Start(qint64 nTotal, std::function<int()> fnWork)
{
    m_bCancel = false;
    m_nDone = 0;
    m_nTotal = nTotal;
    m_nResult = kDone;
    m_strWorkerError.clear();
    m_strError.clear();
    m_pThread = QThread::create([this, fnWork] { m_nResult = fnWork(); });
    connect(m_pThread, &QThread::finished, this, &ScopeFileJob::OnThreadFinished);
    m_pThread->start();
}

int ScopeFileJob::WorkerFailed(const QString& strError)
{
    m_strWorkerError = strError;
    return kFailed;
}

void ScopeFileJob::OnThreadFinished()
{
    m_pThread->wait();
    delete m_pThread;
    m_pThread = nullptr;
    if (m_nResult == kFailed)
        m_strError = m_strWorkerError;
    Finished();
    emit sigFinished();
}
