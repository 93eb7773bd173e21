#ifndef CLOADPLOTDATA_H
#define CLOADPLOTDATA_H

#include <QStringList>
#include <QThread>
#include <QVector>

// Parses the data lines of one channel of a plot data file in a thread of its
// own and hands the values to the GUI thread.
class CLoadPlotData : public QThread
{
    Q_OBJECT
public:
    CLoadPlotData(int nChannel, const QStringList& listLines, QObject* parent = nullptr);

    int Channel() const { return m_nChannel; }

    // Values per sigSendPlotBatch.
    static constexpr int kBatchSize = 4096;

signals:
    // One value with its sample index.
    void sigSendPlotData(int nChannel, int nIdx, double dbValue);
    // The same values in runs: values[i] has the sample index nFirstIdx + i.
    // A receiver connects to one of the two signals, not both.
    void sigSendPlotBatch(int nChannel, int nFirstIdx, QVector<double> values);

protected:
    void run() override;

private:
    int m_nChannel = 0;
    QStringList m_listLines;
};

#endif // CLOADPLOTDATA_H
