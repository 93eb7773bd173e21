#ifndef SCOPEFILEJOB_H
#define SCOPEFILEJOB_H

// A long file operation of the oscilloscope (saving or loading a recording)
// run on a worker thread: its progress, a way to cancel and its outcome, read
// on the GUI thread. One run at a time.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>

class QThread;

class ScopeFileJob : public QObject
{
    Q_OBJECT
public:
    ~ScopeFileJob() override; // cancels a run and waits for it

    // Stops a run; sigFinished follows with WasCancelled.
    void Cancel() { m_bCancel = true; }
    bool IsRunning() const { return m_pThread != nullptr; }
    // Share of the work done, 0..1000.
    int Progress() const;

    // How the last run ended.
    bool Succeeded() const { return m_nResult == kDone; }
    bool WasCancelled() const { return m_nResult == kCancelled; }
    virtual QString ErrorText() const { return m_strError; }

signals:
    // The run has ended: done, failed or cancelled.
    void sigFinished();

protected:
    enum
    {
        kDone = 0,
        kCancelled = 1,
        kFailed = -1,
    };
    explicit ScopeFileJob(QObject* parent);

    // Runs fnWork on a worker thread; it returns kDone, kCancelled or kFailed
    // (with WorkerFailed) and reports with SetDone how much of nTotal it did.
    void Start(qint64 nTotal, std::function<int()> fnWork);
    // For the worker.
    bool IsCancelRequested() const { return m_bCancel; }
    void SetDone(qint64 nDone) { m_nDone = nDone; }
    int WorkerFailed(const QString& strError);
    // On the GUI thread once the worker has ended, before sigFinished.
    virtual void Finished() { }

private:
    void OnThreadFinished();

    QThread* m_pThread = nullptr;
    std::atomic<bool> m_bCancel { false };
    std::atomic<qint64> m_nDone { 0 };
    qint64 m_nTotal = 0;
    int m_nResult = kDone;
    QString m_strWorkerError; // the worker's until it has ended
    QString m_strError;
};

#endif // SCOPEFILEJOB_H
