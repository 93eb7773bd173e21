#ifndef FAKESERVOLINK_H
#define FAKESERVOLINK_H

#include "servolink.h"

#include <QList>

// A link for the manager's tests, on the test's own thread: records what it is
// handed and delivers what the test gives it, at once (no port, no adapter).
class FakeServoLink : public ServoLink
{
    Q_OBJECT
public:
    explicit FakeServoLink(int nCommMode, QObject* parent = nullptr);

    // How Open goes: at once or later (FinishOpen), and with what outcome.
    bool bOpenResult = true;
    bool bAsyncOpen = false;
    QString strOpenError = QStringLiteral("fake port refused");
    // Whether a frame handed over is on the line at once (else PutOnLine).
    bool bWrittenAtOnce = true;
    int nDevices = 0;

    // What the manager did.
    QList<QByteArray> listSent;
    int nTimedOut = 0;
    bool bStreamMode = false;
    bool bAutoReconnect = false;
    int nGuardMs = -1;
    STU_SERIAL_LINE stuLine;

    int CommMode() const override { return m_nCommMode; }
    bool Open(const QString& strPort, int nSpeed, int nDevIndex) override;
    void Close() override;
    void Send(const QByteArray& baFrame) override;
    void SetStreamMode(bool bOn) override { bStreamMode = bOn; }
    void SetAutoReconnect(bool bOn) override { bAutoReconnect = bOn; }
    void SetGuardMs(int nMs) override { nGuardMs = nMs; }
    void SetSerialLine(const STU_SERIAL_LINE& stu) override { stuLine = stu; }
    void RequestTimedOut() override { ++nTimedOut; }
    int CountDevices() override { return nDevices; }

    void FinishOpen(bool bOk);
    // Ends an open the way a link on another thread does: the state is there
    // at once, its signal comes a while later.
    void FinishOpenLate(int nDelayMs);
    // The frame handed over last is on the line now.
    void PutOnLine() { emit sigWritten(true); }
    void Deliver(const QByteArray& baData, int nPacket = Reply);
    // Writes one line into the traffic record, as a link does with what it moves.
    void Trace(const QByteArray& baData) { LogTraffic(TrafficLogger::In, baData); }

private:
    int m_nCommMode;
};

#endif // FAKESERVOLINK_H
