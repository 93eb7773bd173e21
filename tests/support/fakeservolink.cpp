/*
 * Takes the place of a ServoLink with no port. Open, Close and Send change state or record frames
 * as the public fields say, and the test drives late opens, written notices and received data by
 * hand.
 */
#include "fakeservolink.h"

#include <QTimer>

FakeServoLink::FakeServoLink(int nCommMode, QObject* parent)
    : ServoLink(parent)
    , m_nCommMode(nCommMode)
{
}

bool FakeServoLink::Open(const QString&, int, int)
{
    // An asynchronous open ignores bOpenResult; FinishOpen decides the outcome later.
    if (bAsyncOpen) {
        SetState(Opening);
        return true;
    }
    if (!bOpenResult) {
        SetLastError(strOpenError);
        return false;
    }
    SetState(Opened);
    return true;
}

void FakeServoLink::FinishOpen(bool bOk)
{
    if (!bOk)
        SetLastError(strOpenError);
    SetState(bOk ? Opened : Closed);
}

void FakeServoLink::FinishOpenLate(int nDelayMs)
{
    StoreState(Opened);
    QTimer::singleShot(nDelayMs, this, [this] { PublishState(); });
}

void FakeServoLink::Close()
{
    SetState(Closed);
}

void FakeServoLink::Send(const QByteArray& baFrame)
{
    listSent.append(baFrame);
    // With bWrittenAtOnce cleared, sigWritten waits for PutOnLine.
    if (bWrittenAtOnce)
        emit sigWritten(true);
}

void FakeServoLink::Deliver(const QByteArray& baData, int nPacket)
{
    emit sigReceived(baData, nPacket);
}
