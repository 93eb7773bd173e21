#ifndef CANADAPTERFAKE_H
#define CANADAPTERFAKE_H

#include "canadapter.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// An in-process adapter for tests: records every call, answers with results
// the test sets, and hands out the frames the test queues.
class CanAdapterFake : public CanAdapter
{
    Q_OBJECT
public:
    QString Name() const override { return QStringLiteral("fake"); }

    // Results of the calls.
    bool bOpenResult = true;
    // A failed open that still leaves the adapter open (reached, then a later step failed).
    bool bOpenLeavesOpen = false;
    // Open leaves the adapter opening until FinishOpen.
    bool bAsyncOpen = false;
    bool bCloseResult = true;
    bool bSendResult = true;

    // What the link did.
    QStringList listCalls; // "Open", "Close", "Send", "FindAdapters" in call order
    quint32 nLastDevIndex = 0;
    STU_CAN_INIT_CONFIG stuLastInit;
    QList<QCanBusFrame> listSent;
    // Serial numbers, one per adapter found.
    QList<QByteArray> listSerials;

    // A frame handed out on the next pass of the event loop, as a real adapter does.
    void QueueReceive(quint32 nId, const QByteArray& baData);
    // A frame handed out now.
    void Deliver(const QCanBusFrame& frame);
    void Deliver(quint32 nId, const QByteArray& baData);
    // Ends an asynchronous open.
    void FinishOpen(bool bOk, const QString& strError = QString());
    int CallCount(const QString& strCall) const { return listCalls.count(strCall); }
    QByteArray SentData(int i) const { return listSent.at(i).payload(); }

    bool Open(quint32 nDevIndex, const STU_CAN_INIT_CONFIG& stuInit) override;
    bool Close() override;
    bool Send(const QCanBusFrame& frame) override;
    QList<QByteArray> FindAdapters(int nMax) override;

private:
    void Flush();
    QList<QCanBusFrame> m_listToReceive;
};

#endif // CANADAPTERFAKE_H
