/*
 * Runs the sender side as a staged state machine. Each TransmitStep() reads at most one reply
 * through ReceivePacket() and hands it to the handler of the current stage: 1 waits for the first
 * C, 2 follows block 0, 3 sends data, 4 follows the EOT, and 5 follows the end block. Blocks are
 * built in place in m_txBuffer, whose data area at offset 3 the subclass fills through
 * OnTransferEvent(). Send() writes whatever that buffer last held, and this is how every resend
 * works. OnIdle() counts silence in steps and CountError() counts refusals; both can end in
 * Finish(), which returns to stage 0 and reports the outcome.
 */
#include "ymodem.h"

#include <algorithm>
#include <cstring>

Ymodem::Ymodem(uint32_t nTimeDivide, uint32_t nTimeMax, uint32_t nErrorMax)
    : m_nTimeDivide(nTimeDivide)
    , m_nTimeMax(nTimeMax)
    , m_nErrorMax(nErrorMax)
{
}

void Ymodem::TransmitStep()
{
    // Stage 0 reads nothing and only prepares, so the first step after Reset() or an outcome moves
    // to stage 1 before any reply is seen.
    if (m_nStage == 0) {
        ResetAll();
        m_endCause = CauseNone;
        m_nStage = 1;
        return;
    }
    const Code code = ReceivePacket();
    switch (m_nStage) {
    case 1:
        StageWaitC(code);
        break;
    case 2:
        StageHeaderSent(code);
        break;
    case 3:
        StageSendData(code);
        break;
    case 4:
        StageEndFile(code);
        break;
    case 5:
        StageEndBatch(code);
        break;
    default:
        ResetAll();
        m_nStage = 0;
        break;
    }
}

void Ymodem::Abort()
{
    // Unlike Fail(), this makes no OnTransferEvent() call, so a caller that gives up must report
    // the outcome itself.
    ResetAll();
    m_endCause = CauseNone;
    m_nStage = 0;
    SendCancel();
}

void Ymodem::Reset()
{
    ResetAll();
    m_nStage = 0;
}

Ymodem::Code Ymodem::ReceivePacket()
{
    // m_nDataBuffFlag stays set across steps, so a packet that arrives in pieces is gathered over
    // several calls, each returning CodeNone until the last byte arrives.
    if (m_nDataBuffFlag == 0) {
        m_nRxLength = 0;
        if (ReadLink(m_rxBuffer, 1) == 0)
            return CodeNone;
        m_nRxLength = 1;
        if (m_rxBuffer[0] == CodeSoh)
            m_nDataBuffFlag = 1;
        else if (m_rxBuffer[0] == CodeStx)
            m_nDataBuffFlag = 2;
        else
            return Code(m_rxBuffer[0]);
    }
    // A sender never expects packets: gather one whole so that its bytes are
    // not taken for control bytes, then treat it as an unexpected reply.
    const uint32_t nTotal = m_nDataBuffFlag == 1 ? YMODEM_SHORT_PACKET : YMODEM_LONG_PACKET;
    const uint32_t nWant = nTotal - m_nRxLength;
    // The min stops a ReadLink() that reports more than it was asked for from pushing m_nRxLength
    // past the packet. For example, SOH plus 100 bytes in one call gives 101, and 32 bytes in the
    // next call give 133, which clears the flag.
    m_nRxLength += std::min(ReadLink(m_rxBuffer + m_nRxLength, nWant), nWant);
    if (m_nRxLength >= nTotal) {
        m_nDataBuffFlag = 0;
        m_nRxLength = 0;
    }
    return CodeNone;
}

void Ymodem::ResetCounts()
{
    m_nTimeCount = 0;
    m_nErrorCount = 0;
}

void Ymodem::ResetAll()
{
    ResetCounts();
    m_nBlockCount = 0;
    m_nDataBuffFlag = 0;
    m_nRxLength = 0;
    m_bEotAcked = false;
    m_nEndResends = 0;
}

void Ymodem::Send()
{
    WriteLink(m_txBuffer, m_nTxLength);
}

void Ymodem::SendCancel()
{
    std::memset(m_txBuffer, CodeCan, 5);
    m_nTxLength = 5;
    Send();
}

// Expects the data to be in m_txBuffer from offset 3 already. For number 1 with 1024 bytes, the
// complement is 0xFE, the CRC lands at offsets 1027 (high byte) and 1028 (low byte), and
// m_nTxLength becomes 1029.
void Ymodem::BuildBlock(uint8_t nHeader, uint8_t nNumber, uint32_t nDataLen)
{
    m_txBuffer[0] = nHeader;
    m_txBuffer[1] = nNumber;
    m_txBuffer[2] = uint8_t(0xFF - nNumber);
    const quint16 nCrc = Crc16Xmodem(m_txBuffer + 3, int(nDataLen));
    m_txBuffer[3 + nDataLen] = uint8_t(nCrc >> 8);
    m_txBuffer[4 + nDataLen] = uint8_t(nCrc & 0xFF);
    m_nTxLength = nDataLen + YMODEM_OVERHEAD;
}

void Ymodem::BuildEot()
{
    m_txBuffer[0] = CodeEot;
    m_nTxLength = 1;
}

void Ymodem::OnIdle()
{
    ++m_nTimeCount;
    // With the default divide of 499, one interval is 500 steps. Stages 2 to 5 resend at steps
    // 500, 1000 and so on, and the silence check fails at step 3000, where 3000 / 500 = 6 exceeds
    // the default maximum of 5.
    const uint32_t nInterval = m_nTimeDivide + 1;
    // This check comes first, so once the EOT is acknowledged the silence time-out no longer
    // applies in stage 5.
    if (OnIdleAfterDelivery(nInterval))
        return;
    if (m_nTimeCount / nInterval > m_nTimeMax) {
        Fail(m_nStage == 1 ? TimedOut : Failed, CauseSilence);
        return;
    }
    if (m_nStage >= 2 && m_nTimeCount % nInterval == 0)
        Send();
}

bool Ymodem::OnIdleAfterDelivery(uint32_t nInterval)
{
    if (m_nStage != 5 || !m_bEotAcked)
        return false;
    // Receivers (lrzsz's rb among them, and boot loaders that start the new
    // firmware at once) may leave the end block unanswered although the file
    // arrived whole: resend it once, then end the batch as delivered.
    if (m_nTimeCount % nInterval != 0)
        return true;
    // A count above 0 means the end block already went out again, either here or on a NAK or C in
    // StageEndBatch(). The next interval boundary then reports Finished without the receiver's
    // ACK.
    if (m_nEndResends > 0) {
        Finish(Finished);
        return true;
    }
    ++m_nEndResends;
    Send();
    return true;
}

bool Ymodem::CountError()
{
    // With the default maximum of 999, the 1000th refusal fails the transfer; ResetCounts() clears
    // the count whenever a new block is built.
    if (++m_nErrorCount > m_nErrorMax) {
        Fail(Failed, CauseRejected);
        return false;
    }
    m_nTimeCount = 0;
    return true;
}

void Ymodem::Finish(Status status, Cause cause)
{
    ResetAll();
    m_nStage = 0;
    // Set before the event, so the handler can read EndCause() while it is told the outcome; its
    // answer and the zero length are not used.
    m_endCause = cause;
    uint32_t nLen = 0;
    OnTransferEvent(status, m_txBuffer + 3, &nLen);
}

void Ymodem::Fail(Status status, Cause cause)
{
    SendCancel();
    Finish(status, cause);
}

void Ymodem::StageWaitC(Code code)
{
    if (code == CodeC) {
        std::memset(m_txBuffer + 3, 0, YMODEM_SHORT_DATA);
        uint32_t nLen = YMODEM_SHORT_DATA;
        if (OnTransferEvent(Establishing, m_txBuffer + 3, &nLen) == CodeAck) {
            BuildBlock(CodeSoh, 0, YMODEM_SHORT_DATA);
            // ResetAll() clears only counters and receive state, so the block just built in
            // m_txBuffer stays there for resends.
            ResetAll();
            m_nStage = 2;
            Send();
        } else {
            Abort();
        }
    } else if (IsAbortCode(code)) {
        Finish(Aborted, CauseReceiverCancel);
    } else {
        OnIdle();
    }
}

void Ymodem::StageHeaderSent(Code code)
{
    // A second ACK after block 1 was prepared would fetch block 2 over it and
    // lose block 1's data: only the first one counts.
    if (code == CodeAck && m_nBlockCount == 0) {
        m_nTimeCount = 0;
        std::memset(m_txBuffer + 3, 0, YMODEM_LONG_DATA);
        uint32_t nLen = YMODEM_LONG_DATA;
        const Code answer = OnTransferEvent(Transferring, m_txBuffer + 3, &nLen);
        if (answer == CodeEot) {
            BuildEot();
            // The value 2 marks an empty file whose EOT is already out; the C branch below adds it
            // to the stage to jump straight to stage 4.
            m_nBlockCount = 2;
            Send();
        } else if (answer == CodeAck) {
            nLen = std::min<uint32_t>(nLen, YMODEM_LONG_DATA);
            if (nLen <= YMODEM_SHORT_DATA)
                BuildBlock(CodeSoh, 1, YMODEM_SHORT_DATA);
            else
                BuildBlock(CodeStx, 1, YMODEM_LONG_DATA);
            m_nBlockCount = 1; // sent when the receiver asks with C
        } else {
            Abort();
        }
    } else if (code == CodeC) {
        if (!CountError())
            return;
        // Empty file: the EOT already went out with the ACK of block 0. A second
        // EOT close behind it is taken by receivers for a damaged block, and the
        // end block that follows for a repeated block 0, so the file is lost.
        const bool bEotSent = m_nBlockCount == 2;
        // Moves by the step prepared so far. With 0 the stage stays at 2 and block 0 is resent;
        // with 1 it goes to stage 3 and block 1 is sent; with 2 it goes to stage 4.
        m_nStage += m_nBlockCount;
        ResetCounts();
        if (!bEotSent)
            Send();
    } else if (code == CodeNak) {
        if (CountError())
            Send();
    } else if (IsAbortCode(code)) {
        Finish(Aborted, CauseReceiverCancel);
    } else {
        OnIdle();
    }
}

void Ymodem::StageSendData(Code code)
{
    if (code == CodeAck) {
        std::memset(m_txBuffer + 3, 0, YMODEM_LONG_DATA);
        uint32_t nLen = YMODEM_LONG_DATA;
        const Code answer = OnTransferEvent(Transferring, m_txBuffer + 3, &nLen);
        if (answer == CodeEot) {
            ResetCounts();
            m_nBlockCount = 0;
            m_nStage = 4;
            BuildEot();
            Send();
        } else if (answer == CodeAck) {
            ++m_nBlockCount;
            nLen = std::min<uint32_t>(nLen, YMODEM_LONG_DATA);
            if (nLen <= YMODEM_SHORT_DATA)
                BuildBlock(CodeSoh, m_nBlockCount, YMODEM_SHORT_DATA);
            else
                BuildBlock(CodeStx, m_nBlockCount, YMODEM_LONG_DATA);
            ResetCounts();
            Send();
        } else {
            Abort();
        }
    } else if (code == CodeNak) {
        if (CountError())
            Send();
    } else if (IsAbortCode(code)) {
        Finish(Aborted, CauseReceiverCancel);
    } else {
        OnIdle();
    }
}

void Ymodem::StageEndFile(Code code)
{
    if (code == CodeAck) {
        // Otherwise ignored: the receiver's C for the next header follows.
        m_bEotAcked = true;
        OnIdle();
    } else if (code == CodeNak) {
        ResetCounts();
        Send();
    } else if (code == CodeC) {
        std::memset(m_txBuffer + 3, 0, YMODEM_SHORT_DATA);
        BuildBlock(CodeSoh, 0, YMODEM_SHORT_DATA);
        // This calls ResetCounts() rather than ResetAll() because m_bEotAcked must survive into
        // stage 5, where OnIdleAfterDelivery() depends on it.
        ResetCounts();
        m_nEndResends = 0;
        m_nStage = 5;
        Send();
    } else if (IsAbortCode(code)) {
        Finish(Aborted, CauseReceiverCancel);
    } else {
        OnIdle();
    }
}

void Ymodem::StageEndBatch(Code code)
{
    if (code == CodeAck) {
        Finish(Finished);
    } else if (code == CodeNak || code == CodeC) {
        if (CountError()) {
            // After delivery, a refusal also counts as the one resend, so the next idle interval
            // ends the batch.
            if (m_bEotAcked)
                ++m_nEndResends;
            Send();
        }
    } else if (IsAbortCode(code)) {
        Finish(Aborted, CauseReceiverCancel);
    } else {
        OnIdle();
    }
}
