#ifndef PARAMSPEER_H
#define PARAMSPEER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

class PtyPair;
class QSocketNotifier;

// A small Modbus RTU drive on the master end of a pseudo-terminal: holds
// registers and answers reads (3) and writes (6, 16) for slave 1. Addresses
// can be told to stay silent (the request times out), to answer with a broken
// CRC, to refuse with exception 02, or to echo a write with another value; a
// read of several registers fares as the worst of them.
class ParamsPeer : public QObject
{
    Q_OBJECT
public:
    explicit ParamsPeer(PtyPair& pty, QObject* parent = nullptr);

    QHash<quint16, quint16> mapRegs;
    QSet<quint16> setSilent;
    QSet<quint16> setBadCrc;
    QSet<quint16> setIgnoreWrite; // writes echoed but not kept
    QSet<quint16> setException; // answered with exception 02 (illegal data address)
    QSet<quint16> setWrongEcho; // writes kept, echoed with the value (or count) plus one

    struct Request
    {
        int nFunc = 0;
        quint16 nAddr = 0;
        QByteArray baFrame;
    };
    QList<Request> listRequests;

    void Set32(quint16 nAddr, quint32 nValue)
    {
        mapRegs[nAddr] = quint16(nValue & 0xFFFF);
        mapRegs[quint16(nAddr + 1)] = quint16(nValue >> 16);
    }
    quint32 Get32(quint16 nAddr) const
    {
        return mapRegs.value(nAddr) | (quint32(mapRegs.value(quint16(nAddr + 1))) << 16);
    }

private:
    void OnReadable();
    void Answer(const QByteArray& baFrame);

    PtyPair& m_pty;
    QSocketNotifier* m_pNotifier = nullptr;
    QByteArray m_baBuffer;
};

#endif // PARAMSPEER_H
