/*
 * Plays a Modbus drive on the master end of a pseudo-terminal. The socket notifier calls
 * OnReadable whenever bytes arrive. OnReadable gathers them, cuts whole frames by the length their
 * function code implies, and passes each to Answer. Answer logs the frame in listRequests, applies
 * the fault sets and writes the reply back through the same pty. mapRegs is the register state
 * that tests preset and read back.
 */
#include "paramspeer.h"

#include "ptypair.h"
#include "servoframe.h"

#include <QSocketNotifier>

ParamsPeer::ParamsPeer(PtyPair& pty, QObject* parent)
    : QObject(parent)
    , m_pty(pty)
{
    m_pNotifier = new QSocketNotifier(pty.MasterFd(), QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &ParamsPeer::OnReadable);
}

void ParamsPeer::OnReadable()
{
    m_baBuffer.append(m_pty.Read(0));
    for (;;) {
        if (m_baBuffer.size() < 2)
            return;
        const int nFunc = quint8(m_baBuffer.at(1));
        // Function 16 frames are taken as 13 bytes, a write of two registers with four data bytes;
        // any other function as 8.
        const int nLen = nFunc == 16 ? 13 : 8;
        if (m_baBuffer.size() < nLen)
            return;
        const QByteArray baFrame = m_baBuffer.left(nLen);
        // The frame leaves the buffer before it is answered, so leftover bytes start the next
        // frame.
        m_baBuffer.remove(0, nLen);
        Answer(baFrame);
    }
}

void ParamsPeer::Answer(const QByteArray& baFrame)
{
    const auto b = [&](int i) { return quint16(quint8(baFrame.at(i))); };
    Request stuReq;
    stuReq.nFunc = b(1);
    stuReq.nAddr = quint16((b(2) << 8) | b(3));
    stuReq.baFrame = baFrame;
    listRequests.append(stuReq);
    // A read touching a marked register fares as a request to that register does.
    const int nSpan = stuReq.nFunc == 3 ? qMax(1, (b(4) << 8) | b(5)) : 1;
    const auto touches = [&](const QSet<quint16>& setMarked) {
        for (int i = 0; i < nSpan; ++i) {
            if (setMarked.contains(quint16(stuReq.nAddr + i)))
                return true;
        }
        return false;
    };
    // A frame with a bad CRC, or one touching a silent register, stays in listRequests but gets no
    // reply.
    if (!CheckCrc16(baFrame) || touches(setSilent))
        return;
    QByteArray baReply;
    if (touches(setException)) {
        baReply.append(char(1)).append(char(stuReq.nFunc | 0x80)).append(char(2));
    } else if (stuReq.nFunc == 3) {
        const int nCount = (b(4) << 8) | b(5);
        // Registers never set read as 0.
        baReply.append(char(1)).append(char(3)).append(char(nCount * 2));
        for (int i = 0; i < nCount; ++i) {
            const quint16 nReg = mapRegs.value(quint16(stuReq.nAddr + i));
            baReply.append(char(nReg >> 8)).append(char(nReg & 0xFF));
        }
    } else if (stuReq.nFunc == 6) {
        if (!setIgnoreWrite.contains(stuReq.nAddr))
            mapRegs[stuReq.nAddr] = quint16((b(4) << 8) | b(5));
        // The echo is station, function, address and value (or count), without CRC.
        baReply = baFrame.left(6);
    } else if (stuReq.nFunc == 16) {
        if (!setIgnoreWrite.contains(stuReq.nAddr)) {
            mapRegs[stuReq.nAddr] = quint16((b(7) << 8) | b(8));
            mapRegs[quint16(stuReq.nAddr + 1)] = quint16((b(9) << 8) | b(10));
        }
        baReply = baFrame.left(6);
    } else {
        return;
    }
    if (setWrongEcho.contains(stuReq.nAddr) && stuReq.nFunc != 3)
        baReply[5] = char(baReply.at(5) + 1);
    AppendCrc16(baReply);
    if (touches(setBadCrc))
        baReply[baReply.size() - 1] = char(baReply.at(baReply.size() - 1) ^ 0x55);
    m_pty.Write(baReply);
}
