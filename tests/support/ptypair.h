#ifndef PTYPAIR_H
#define PTYPAIR_H

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair in raw mode. QSerialPort opens the slave end by its
// absolute path (SlavePath); the test or a peer reads and writes the master end.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool IsValid() const { return m_nMaster >= 0; }
    QString SlavePath() const { return m_strSlave; }
    int MasterFd() const { return m_nMaster; }

    // Writes all bytes to the master end.
    bool Write(const QByteArray& baData);
    // Reads what is available on the master end, waiting up to nWaitMs for the first byte.
    QByteArray Read(int nWaitMs = 0);
    // Reads until nBytes have arrived or nWaitMs passed.
    QByteArray ReadExactly(int nBytes, int nWaitMs);

private:
    int m_nMaster = -1;
    int m_nSlave = -1; // kept open so the master never sees a hang-up between openers
    QString m_strSlave;
};

#endif // PTYPAIR_H
