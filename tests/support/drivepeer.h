#ifndef DRIVEPEER_H
#define DRIVEPEER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PtyPair;

// A scripted Modbus RTU drive (slave 1) on the master end of a PtyPair,
// answering in a thread of its own.
//
// Requests are cut from the byte stream by their own length (function 16:
// 9 + byte count, every other function: 8). Each complete request is
// recorded and answered:
//   - by the rule set with SetRule, if any: it returns the reply bytes for a
//     request (empty: no reply);
//   - otherwise from the register map (functions 3, 6 and 16 with correct
//     replies; a read of an unknown register gives 0; other functions no reply).
// How the reply goes out is shaped by the Shape of the moment (SetShape) or a
// one-off shape for the next replies (PushShape): an extra delay, a split at a
// byte position with a pause, a flipped byte, or no reply at all. With
// SetBaud, the reply's last byte leaves when request and reply would have
// crossed a real line (bytes x 10 bits / baud after the request came in).
//
//     PtyPair pty;
//     DrivePeer peer(pty);
//     peer.SetRegister(0x2001, 0x1234);
//     DrivePeer::Shape split;
//     split.nSplitAt = 3;
//     split.nSplitPauseMs = 40;
//     peer.PushShape(split);
//
// While the peer runs it owns the master end: do not Read it yourself. Stop
// (or destroy) the peer before its PtyPair.
class DrivePeer
{
public:
    struct Shape
    {
        int nDelayMs = 0; // extra wait before the reply
        int nSplitAt = -1; // write this many bytes, pause, then the rest (-1: whole)
        int nSplitPauseMs = 0; // the pause of a split
        int nCorruptAt = -1; // XOR this byte of the reply with 0xFF (-1: none)
        bool bWithhold = false; // send nothing
    };
    using Rule = std::function<QByteArray(const QByteArray& baRequest)>;

    explicit DrivePeer(PtyPair& pty, bool bStart = true);
    ~DrivePeer();
    DrivePeer(const DrivePeer&) = delete;
    DrivePeer& operator=(const DrivePeer&) = delete;

    void Start();
    void Stop();

    void SetRule(Rule rule);
    // The station whose requests the peer takes (default 1); others are skipped.
    void SetStation(int nStation) { m_nStation = nStation; }
    void SetRegister(quint16 nAddr, quint16 nValue);
    quint16 Register(quint16 nAddr) const;
    // Line speed to pace replies at; 0 answers at once.
    void SetBaud(int nBaud);
    // Shape of every reply from now on.
    void SetShape(const Shape& shape);
    // Shape of the next reply only; several pushes apply in order.
    void PushShape(const Shape& shape);

    // Complete requests seen so far, oldest first.
    QList<QByteArray> Requests() const;
    int RequestCount() const;
    void ClearRequests();
    // Waits up to nWaitMs until at least nCount requests have come in.
    bool WaitForRequests(int nCount, int nWaitMs) const;

    // The reply a drive gives to a request from the register map.
    QByteArray AnswerFromRegisters(const QByteArray& baRequest);
    // Frame helpers for tests that write replies by hand.
    static QByteArray ReadReply(const QList<quint16>& listValues);
    static QByteArray EchoReply(const QByteArray& baRequest);

private:
    void Run();
    void Answer(const QByteArray& baRequest, qint64 nArrivedNs);
    bool WriteAll(const char* pData, int nLen);
    void SleepUntil(qint64 nDeadlineNs);
    static qint64 NowNs();

    PtyPair& m_pty;
    std::thread m_thread;
    std::atomic<bool> m_bStop { false };
    std::atomic<int> m_nBaud { 0 };
    std::atomic<int> m_nStation { 1 };

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cvRequest;
    Rule m_rule;
    QHash<quint16, quint16> m_hashRegs;
    Shape m_shape;
    QList<Shape> m_listNextShapes;
    QList<QByteArray> m_listRequests;
};

#endif // DRIVEPEER_H
