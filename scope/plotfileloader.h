#ifndef PLOTFILELOADER_H
#define PLOTFILELOADER_H

// Loading a plot data file without widgets: the file is read and checked on a
// worker thread straight into compact channel buffers (no text is kept); the
// GUI thread takes the channels once sigFinished has come.

#include "plotdatafile.h"
#include "scopefilejob.h"

#include <QStringList>
#include <array>

class PlotFileLoader : public ScopeFileJob
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Started, // the file is being read; sigFinished tells when it is done
        Busy, // an earlier load is still running
        OpenFailed, // the file cannot be read
        ParseFailed, // its first line is no section header (nothing changed)
    };

    explicit PlotFileLoader(QObject* parent = nullptr);

    // Opens the file and checks its first line; on Started the rest is read on
    // the worker thread. On failure ErrorText says why.
    Outcome Load(const QString& strPath);
    bool IsLoading() const { return IsRunning(); }

    // What the last load that succeeded gave (nothing after a failure): the
    // channel names (indexed by channel, empty when absent), which channels
    // the file has, and their values.
    const QStringList& Names() const { return m_result.listNames; }
    const std::array<bool, 4>& HasChannel() const { return m_result.abHas; }
    const ScopeChannelBuffer& Data(int nChannel) const { return m_result.aData[nChannel & 3]; }
    QString ErrorText() const override;

private:
    int Read(const QString& strPath);
    void Finished() override;

    // Written by the worker while it runs; read here only after it has ended.
    STU_PLOT_FILE_DATA m_result;
    QString m_strRefusal;
};

#endif // PLOTFILELOADER_H
