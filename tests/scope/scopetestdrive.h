#ifndef SCOPETESTDRIVE_H
#define SCOPETESTDRIVE_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QTimer>

class PtyPair;

// A minimal drive on the master end of a pseudo-terminal: it records every
// Modbus write of one register and echoes it (unless its address is muted);
// the test streams sample frames with Send.
class ScopeTestDrive : public QObject
{
public:
    explicit ScopeTestDrive(PtyPair& pty, QObject* parent = nullptr);

    QList<QPair<int, int>> Writes() const { return m_listWrites; } // (address, value)
    void ClearWrites() { m_listWrites.clear(); }
    QSet<int>& Muted() { return m_setMuted; }
    void Send(const QByteArray& baBytes);

private:
    void Poll();

    PtyPair& m_pty;
    QTimer m_timer;
    QByteArray m_baRx;
    QList<QPair<int, int>> m_listWrites;
    QSet<int> m_setMuted;
};

#endif // SCOPETESTDRIVE_H
