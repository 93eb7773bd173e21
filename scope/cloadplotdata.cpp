/*
 * Parses the stored lines of one channel on its own thread with ParsePlotLine. Values go out
 * either one at a time with their sample index or in runs with a starting index, and only on the
 * signals that have a receiver.
 */
#include "cloadplotdata.h"

#include "plotdatafile.h"

#include <QMetaMethod>

CLoadPlotData::CLoadPlotData(int nChannel, const QStringList& listLines, QObject* parent)
    : QThread(parent)
    , m_nChannel(nChannel)
    , m_listLines(listLines)
{
    qRegisterMetaType<QVector<double>>("QVector<double>");
}

void CLoadPlotData::run()
{
    // Both checks happen once, before the loop, so a signal with no receiver costs no emits at
    // all.
    const bool bPerValue
        = isSignalConnected(QMetaMethod::fromSignal(&CLoadPlotData::sigSendPlotData));
    const bool bBatches
        = isSignalConnected(QMetaMethod::fromSignal(&CLoadPlotData::sigSendPlotBatch));
    int nIdx = 0;
    int nBatchStart = 0;
    QVector<double> values;
    values.reserve(kBatchSize + kPlotValuesPerLine);
    for (const QString& strLine : qAsConst(m_listLines)) {
        if (isInterruptionRequested())
            return; // the page is going away
        const int nBefore = values.size();
        ParsePlotLine(strLine, values);
        if (bPerValue) {
            for (int i = nBefore; i < values.size(); ++i)
                emit sigSendPlotData(m_nChannel, nIdx + i - nBefore, values.at(i));
        }
        nIdx += values.size() - nBefore;
        // A batch can exceed kBatchSize. With 4095 values held and a line of 3, all 4098 go out
        // together, and nBatchStart moves to the new nIdx.
        if (values.size() >= kBatchSize) {
            if (bBatches)
                emit sigSendPlotBatch(m_nChannel, nBatchStart, values);
            nBatchStart = nIdx;
            values.clear();
        }
    }
    if (!values.isEmpty() && bBatches)
        emit sigSendPlotBatch(m_nChannel, nBatchStart, values);
}
