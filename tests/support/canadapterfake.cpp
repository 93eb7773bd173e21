/*
 * Stands in for a CAN adapter in tests. Open, Close, Send and FindAdapters append their name to
 * listCalls and return the results the test set in the public fields. Received frames go out
 * either at once through Deliver or queued by QueueReceive and emitted from the event loop by
 * Flush. When bAsyncOpen is set, Open leaves the adapter Opening until the test calls FinishOpen.
 */
#include "canadapterfake.h"

#include <QTimer>

void CanAdapterFake::QueueReceive(quint32 nId, const QByteArray& baData)
{
    m_listToReceive.append(QCanBusFrame(nId, baData));
    // Only the frame that enters an empty queue schedules a Flush; frames queued before the loop
    // runs share that pass, so three calls give one Flush emitting all three in order.
    if (m_listToReceive.size() == 1)
        QTimer::singleShot(0, this, &CanAdapterFake::Flush);
}

void CanAdapterFake::Flush()
{
    // Frames stay queued for as long as IsOpen is false.
    while (!m_listToReceive.isEmpty() && IsOpen())
        emit sigFrameReceived(m_listToReceive.takeFirst());
}

void CanAdapterFake::Deliver(const QCanBusFrame& frame)
{
    emit sigFrameReceived(frame);
}

void CanAdapterFake::Deliver(quint32 nId, const QByteArray& baData)
{
    Deliver(QCanBusFrame(nId, baData));
}

bool CanAdapterFake::Open(quint32 nDevIndex, const STU_CAN_INIT_CONFIG& stuInit)
{
    listCalls << QStringLiteral("Open");
    nLastDevIndex = nDevIndex;
    stuLastInit = stuInit;
    if (!bOpenResult) {
        SetError(QStringLiteral("fake adapter %1 refused").arg(nDevIndex));
        // A refused open can still reach Opened, so tests can check the cleanup after a partly
        // failed open.
        if (bOpenLeavesOpen)
            SetState(Opened);
        return false;
    }
    SetState(bAsyncOpen ? Opening : Opened);
    return true;
}

void CanAdapterFake::FinishOpen(bool bOk, const QString& strError)
{
    if (!bOk)
        SetError(strError);
    SetState(bOk ? Opened : Closed);
}

bool CanAdapterFake::Close()
{
    listCalls << QStringLiteral("Close");
    if (!bCloseResult)
        return false;
    SetState(Closed);
    return true;
}

bool CanAdapterFake::Send(const QCanBusFrame& frame)
{
    listCalls << QStringLiteral("Send");
    listSent.append(frame);
    return bSendResult;
}

QList<QByteArray> CanAdapterFake::FindAdapters(int nMax)
{
    listCalls << QStringLiteral("FindAdapters");
    // At most nMax serials are returned; when fewer exist, all of them are.
    return listSerials.mid(0, nMax);
}
