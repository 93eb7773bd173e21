// YMODEM sender: the engine driven step by step against a receiver that
// answers with arbitrary bytes, at arbitrary times. Every packet it writes
// must be well formed, and a transfer it reports as finished must have put
// every block of the file on the line.

#include "fuzzsupport.h"

#include "ymodem.h"
#include "ymodemblock.h"

#include <QList>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

class FuzzSender : public Ymodem
{
public:
    FuzzSender(FuzzedDataProvider& fdp, const QByteArray& baFile)
        : Ymodem(fdp.ConsumeIntegralInRange<uint32_t>(0, 3),
            fdp.ConsumeIntegralInRange<uint32_t>(0, 3), fdp.ConsumeIntegralInRange<uint32_t>(0, 6))
        , m_fdp(fdp)
        , m_baFile(baFile)
    {
    }

    bool m_bDone = false;
    Status m_final = Establishing;
    QList<QByteArray> m_listFetched; // data blocks handed to the engine, in order
    QList<QByteArray> m_listWritten; // every packet written

protected:
    uint32_t ReadLink(uint8_t* pBuff, uint32_t nSize) override
    {
        if (m_fdp.remaining_bytes() == 0 || m_fdp.ConsumeIntegralInRange<int>(0, 3) == 0)
            return 0;
        const uint32_t nWant = m_fdp.ConsumeIntegralInRange<uint32_t>(1, nSize);
        const std::vector<uint8_t> bytes = m_fdp.ConsumeBytes<uint8_t>(nWant);
        std::copy(bytes.begin(), bytes.end(), pBuff);
        return uint32_t(bytes.size());
    }

    uint32_t WriteLink(const uint8_t* pBuff, uint32_t nSize) override
    {
        FUZZ_CHECK(nSize > 0 && nSize <= YMODEM_LONG_PACKET);
        const QByteArray baPacket(reinterpret_cast<const char*>(pBuff), int(nSize));
        if (nSize == 1)
            FUZZ_CHECK(pBuff[0] == YMODEM_EOT);
        else if (nSize == 5 && pBuff[0] == YMODEM_CAN)
            FUZZ_CHECK(baPacket == QByteArray(5, char(YMODEM_CAN)));
        else
            FUZZ_CHECK(CheckYmodemBlock(baPacket));
        m_listWritten.append(baPacket);
        return nSize;
    }

    Code OnTransferEvent(Status status, uint8_t* pBuff, uint32_t* pLen) override
    {
        FUZZ_CHECK(!m_bDone);
        switch (status) {
        case Establishing:
            FUZZ_CHECK(*pLen == YMODEM_SHORT_DATA);
            m_nSent = 0;
            m_listFetched.clear();
            FUZZ_CHECK(EncodeYmodemHeader("fw.bin", m_baFile.size(), pBuff));
            return CodeAck;
        case Transferring: {
            FUZZ_CHECK(*pLen == YMODEM_LONG_DATA);
            if (m_fdp.remaining_bytes() > 0 && m_fdp.ConsumeIntegralInRange<int>(0, 63) == 0)
                return CodeCan; // the user gives up
            if (m_nSent >= m_baFile.size())
                return CodeEot;
            const int nRemain = m_baFile.size() - m_nSent;
            const int nBlock = nRemain <= YMODEM_SHORT_DATA ? YMODEM_SHORT_DATA : YMODEM_LONG_DATA;
            const QByteArray baPart = m_baFile.mid(m_nSent, nBlock);
            std::copy(baPart.begin(), baPart.end(), pBuff);
            m_nSent += baPart.size();
            *pLen = uint32_t(nBlock);
            m_listFetched.append(baPart + QByteArray(nBlock - baPart.size(), '\0'));
            return CodeAck;
        }
        default:
            m_bDone = true;
            m_final = status;
            return CodeNone;
        }
    }

private:
    FuzzedDataProvider& m_fdp;
    QByteArray m_baFile;
    int m_nSent = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // The receiver's bytes as block 0 or a whole packet.
    const QByteArray baRaw(reinterpret_cast<const char*>(pData), int(nSize));
    QByteArray baName;
    qint64 nParsed = 0;
    ParseYmodemHeader(baRaw.left(YMODEM_SHORT_DATA), baName, nParsed);
    CheckYmodemBlock(baRaw);

    FuzzedDataProvider fdp(pData, nSize);
    const int nFileSize = fdp.ConsumeIntegralInRange<int>(0, 5000);
    QByteArray baFile(nFileSize, '\0');
    for (int i = 0; i < nFileSize; ++i)
        baFile[i] = char(i * 7 + 3);

    FuzzSender sender(fdp, baFile);
    // Bounded: with nothing more to read the engine times out within a few steps.
    bool bEnded = false;
    for (int nStep = 0; nStep < 200000 && !bEnded; ++nStep) {
        sender.TransmitStep();
        FUZZ_CHECK(sender.Stage() >= 0 && sender.Stage() <= 5);
        // Over when an outcome is reported, or when the user gave up (the
        // engine aborted back to stage 0 without one).
        bEnded = sender.m_bDone || (nStep > 0 && sender.Stage() == 0);
    }
    FUZZ_CHECK(bEnded);

    if (sender.m_bDone && sender.m_final == Ymodem::Finished) {
        // Every block of the file went out at least once, under its number.
        for (int i = 0; i < sender.m_listFetched.size(); ++i) {
            const QByteArray& baData = sender.m_listFetched.at(i);
            const quint8 nNumber = quint8(i + 1);
            bool bFound = false;
            for (const QByteArray& baPacket : qAsConst(sender.m_listWritten)) {
                if (baPacket.size() == baData.size() + YMODEM_OVERHEAD
                    && quint8(baPacket.at(1)) == nNumber
                    && baPacket.mid(3, baData.size()) == baData)
                    bFound = true;
            }
            FUZZ_CHECK(bFound);
        }
        QByteArray baAll;
        for (const QByteArray& baData : qAsConst(sender.m_listFetched))
            baAll += baData;
        FUZZ_CHECK(baAll.left(nFileSize) == baFile);
    }
    return 0;
}
