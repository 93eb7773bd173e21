/*
 * Reads the pseudo-terminal every 2 ms into a buffer and scans it for 8-byte frames that start 01
 * 06 and pass the CRC check, sliding one byte past anything else. Each frame found is logged as a
 * big-endian (address, value) pair and echoed back unless its address is muted.
 */
#include "scopetestdrive.h"

#include "ptypair.h"
#include "servoframe.h"

ScopeTestDrive::ScopeTestDrive(PtyPair& pty, QObject* parent)
    : QObject(parent)
    , m_pty(pty)
{
    connect(&m_timer, &QTimer::timeout, this, &ScopeTestDrive::Poll);
    m_timer.start(2);
}

void ScopeTestDrive::Send(const QByteArray& baBytes)
{
    m_pty.Write(baBytes);
}

void ScopeTestDrive::Poll()
{
    m_baRx += m_pty.Read(0);
    while (m_baRx.size() >= 8) {
        const QByteArray baFrame = m_baRx.left(8);
        if (baFrame.at(0) != 0x01 || baFrame.at(1) != 0x06 || !CheckCrc16(baFrame)) {
            m_baRx.remove(0, 1);
            continue;
        }
        m_baRx.remove(0, 8);
        const int nAddr = (quint8(baFrame.at(2)) << 8) | quint8(baFrame.at(3));
        const int nValue = (quint8(baFrame.at(4)) << 8) | quint8(baFrame.at(5));
        m_listWrites.append({ nAddr, nValue });
        if (!m_setMuted.contains(nAddr))
            m_pty.Write(baFrame); // a single-register write is answered with its echo
    }
}
