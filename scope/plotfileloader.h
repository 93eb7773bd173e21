#ifndef PLOTFILELOADER_H
#define PLOTFILELOADER_H

// Loading a plot data file without widgets: parses the file, then parses each
// channel's values on a thread of its own (CLoadPlotData) and hands them on
// in the GUI thread. One load at a time.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

class CLoadPlotData;

class PlotFileLoader : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Started, // the channels are known, their values are on their way
        Busy, // an earlier load still delivers
        OpenFailed, // the file cannot be read
        ParseFailed, // not a plot data file (nothing changed)
    };

    explicit PlotFileLoader(QObject* parent = nullptr);
    ~PlotFileLoader() override; // stops and waits for the threads still running

    // Reads and checks the file; on success the channels of the file are set
    // (Names, HasChannel) before this returns and the threads are running:
    // their values arrive through sigValues no earlier than the next pass of
    // the event loop. On failure ErrorText says why.
    Outcome Load(const QString& strPath);
    bool IsLoading() const { return !m_listThreads.isEmpty(); }

    // The channel names of the last file (indexed by channel, empty when absent).
    const QStringList& Names() const { return m_listNames; }
    const std::array<bool, 4>& HasChannel() const { return m_abHas; }
    QString ErrorText() const { return m_strError; }

signals:
    // values[i] is sample nFirstIdx + i of channel nChannel.
    void sigValues(int nChannel, int nFirstIdx, QVector<double> values);
    // Every channel of the load has been delivered.
    void sigFinished();

private:
    void OnThreadFinished();

    QList<CLoadPlotData*> m_listThreads;
    int m_nFinished = 0;
    QStringList m_listNames;
    std::array<bool, 4> m_abHas {};
    QString m_strError;
};

#endif // PLOTFILELOADER_H
