#ifndef YMODEM_H
#define YMODEM_H

#include "ymodemblock.h"

#include <cstdint>

// The sender's side of YMODEM (CRC-16, 1024-byte blocks, one file per batch)
// as a state machine that advances one step per TransmitStep(). It knows
// nothing of ports or files: a subclass reads and writes the link and
// supplies the block contents through its three operations.
class Ymodem
{
public:
    enum Code : uint8_t
    {
        CodeNone = 0x00,
        CodeSoh = YMODEM_SOH,
        CodeStx = YMODEM_STX,
        CodeEot = YMODEM_EOT,
        CodeAck = YMODEM_ACK,
        CodeNak = YMODEM_NAK,
        CodeCan = YMODEM_CAN,
        CodeC = YMODEM_C,
        CodeA1 = YMODEM_A1,
        CodeA2 = YMODEM_A2,
    };

    // Outcome of a transfer as reported to the handler.
    enum Status
    {
        Establishing = 0,
        Transferring = 1,
        Finished = 2,
        Aborted = 3,
        TimedOut = 4,
        Failed = 5,
    };

    // Why the engine ended a transfer on its own, readable by the handler while
    // it is told the outcome.
    enum Cause
    {
        CauseNone = 0, // delivered, or given up by the handler or the caller
        CauseSilence = 1, // the receiver said nothing for the whole time-out
        CauseRejected = 2, // one block was refused (NAK or C) more often than allowed
        CauseReceiverCancel = 3, // the receiver sent CAN, A or a
    };

    explicit Ymodem(uint32_t nTimeDivide = 499, uint32_t nTimeMax = 5, uint32_t nErrorMax = 999);
    virtual ~Ymodem() = default;

    // Idle steps per resend interval, minus one.
    void SetTimeDivide(uint32_t nTimeDivide) { m_nTimeDivide = nTimeDivide; }
    uint32_t GetTimeDivide() const { return m_nTimeDivide; }
    // Whole resend intervals of silence tolerated.
    void SetTimeMax(uint32_t nTimeMax) { m_nTimeMax = nTimeMax; }
    uint32_t GetTimeMax() const { return m_nTimeMax; }
    // NAK (or unexpected C) replies tolerated per block.
    void SetErrorMax(uint32_t nErrorMax) { m_nErrorMax = nErrorMax; }
    uint32_t GetErrorMax() const { return m_nErrorMax; }

    // One step of the sender: reads at most one control byte (or the rest of
    // an incoming packet) and reacts to it.
    void TransmitStep();
    // Gives up at once: five CAN bytes go out, the engine returns to stage 0.
    void Abort();
    // Back to stage 0 without sending anything.
    void Reset();

    int Stage() const { return m_nStage; }
    Cause EndCause() const { return m_endCause; }

protected:
    // Bytes read from the link, 0 when nothing is waiting; must not block.
    virtual uint32_t ReadLink(uint8_t* pBuff, uint32_t nSize) = 0;
    virtual uint32_t WriteLink(const uint8_t* pBuff, uint32_t nSize) = 0;
    // For Establishing and Transferring the handler fills pBuff (capacity *pLen:
    // 128 for block 0, 1024 for data) and sets *pLen to the block size, and
    // answers CodeAck to go on, CodeEot at the end of the file or CodeCan to
    // give up. For the final outcomes the answer is ignored.
    virtual Code OnTransferEvent(Status status, uint8_t* pBuff, uint32_t* pLen) = 0;

private:
    Code ReceivePacket();
    void ResetCounts();
    void ResetAll();
    void Send();
    void SendCancel();
    void BuildBlock(uint8_t nHeader, uint8_t nNumber, uint32_t nDataLen);
    void BuildEot();
    void OnIdle();
    // Silence after the end block of a delivered file; false when it is not that case.
    bool OnIdleAfterDelivery(uint32_t nInterval);
    bool CountError(); // false once the error limit is passed (the transfer has failed)
    // Back to stage 0 and tell the handler.
    void Finish(Status status, Cause cause = CauseNone);
    void Fail(Status status, Cause cause); // five CAN bytes, then Finish

    void StageWaitC(Code code);
    void StageHeaderSent(Code code);
    void StageSendData(Code code);
    void StageEndFile(Code code);
    void StageEndBatch(Code code);

    static bool IsAbortCode(Code code)
    {
        return code == CodeCan || code == CodeA1 || code == CodeA2;
    }

    uint32_t m_nTimeDivide;
    uint32_t m_nTimeMax;
    uint32_t m_nErrorMax;
    uint32_t m_nTimeCount = 0;
    uint32_t m_nErrorCount = 0;
    uint8_t m_nBlockCount = 0;
    // The receiver acknowledged the file's EOT: the file is delivered, and only
    // the end of the batch is left.
    bool m_bEotAcked = false;
    // Resends of the end block for want of an answer.
    uint32_t m_nEndResends = 0;
    int m_nDataBuffFlag = 0; // 1 or 2 while the rest of a 133- or 1029-byte packet is read
    int m_nStage = 0;
    Cause m_endCause = CauseNone;
    uint8_t m_rxBuffer[YMODEM_LONG_PACKET] = {};
    uint8_t m_txBuffer[YMODEM_LONG_PACKET] = {};
    uint32_t m_nRxLength = 0;
    uint32_t m_nTxLength = 0;
};

#endif // YMODEM_H
