/*
 * Opens a pseudo-terminal pair, puts both ends in raw mode and makes the master non-blocking, so a
 * test can trade bytes with code that opens the slave path. Write pushes a whole buffer, Read
 * drains whatever is ready after one wait, and ReadExactly repeats Read against a deadline. All
 * three act on the master descriptor, and the destructor closes both ends.
 */
#include "ptypair.h"

#include <QElapsedTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char szName[256] = {};
    if (openpty(&m_nMaster, &m_nSlave, szName, nullptr, nullptr) != 0) {
        // On failure both descriptors become -1, which IsValid reports and the destructor skips.
        m_nMaster = m_nSlave = -1;
        return;
    }
    termios tio {};
    tcgetattr(m_nMaster, &tio);
    // Raw mode turns off echo, line editing and character translation, so each byte written
    // arrives unchanged at the other end.
    cfmakeraw(&tio);
    tcsetattr(m_nMaster, TCSANOW, &tio);
    tcgetattr(m_nSlave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_nSlave, TCSANOW, &tio);
    // Without O_NONBLOCK, Read's drain loop would block once the master is empty instead of ending
    // on EAGAIN.
    fcntl(m_nMaster, F_SETFL, fcntl(m_nMaster, F_GETFL) | O_NONBLOCK);
    m_strSlave = QString::fromLocal8Bit(szName);
}

PtyPair::~PtyPair()
{
    if (m_nMaster >= 0)
        ::close(m_nMaster);
    if (m_nSlave >= 0)
        ::close(m_nSlave);
}

bool PtyPair::Write(const QByteArray& baData)
{
    int nDone = 0;
    while (nDone < baData.size()) {
        const ssize_t n = ::write(m_nMaster, baData.constData() + nDone, baData.size() - nDone);
        if (n < 0) {
            // A full buffer or an interrupted call waits up to 100 ms for room and then retries;
            // any other error fails the whole write.
            if (errno == EAGAIN || errno == EINTR) {
                pollfd pfd { m_nMaster, POLLOUT, 0 };
                ::poll(&pfd, 1, 100);
                continue;
            }
            return false;
        }
        nDone += int(n);
    }
    return true;
}

QByteArray PtyPair::Read(int nWaitMs)
{
    QByteArray baOut;
    pollfd pfd { m_nMaster, POLLIN, 0 };
    if (::poll(&pfd, 1, nWaitMs) <= 0)
        return baOut;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_nMaster, buf, sizeof buf);
        // Zero or an error, including EAGAIN once nothing is left, ends the drain.
        if (n <= 0)
            break;
        baOut.append(buf, int(n));
    }
    return baOut;
}

QByteArray PtyPair::ReadExactly(int nBytes, int nWaitMs)
{
    QByteArray baOut;
    QElapsedTimer timer;
    timer.start();
    while (baOut.size() < nBytes) {
        // The budget shrinks on each pass: with 4000 ms and 1500 elapsed, Read gets 2500 for its
        // wait. The result may fall short of nBytes, or exceed it when a burst crosses the count.
        const int nLeft = nWaitMs - int(timer.elapsed());
        if (nLeft <= 0)
            break;
        baOut.append(Read(nLeft));
    }
    return baOut;
}
