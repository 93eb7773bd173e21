// Serial link reply assembly: the bytes that arrive after a request, in
// chunks and with quiet gaps between them, cut into replies the way the
// serial link cuts them, by the length the reply header announces.

#include "fuzzsupport.h"

#include "servoframe.h"
#include "servorecords.h"

#include <QList>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

constexpr int kMaxUnframed = 256; // as the serial link hands on unframed bytes

struct Assembler
{
    QByteArray baPending;
    QByteArray baRequest;
    QList<QByteArray> listOut;

    void Emit(int nLen)
    {
        FUZZ_CHECK(nLen > 0 && nLen <= baPending.size());
        listOut.append(baPending.left(nLen));
        baPending.remove(0, nLen);
        baRequest.clear();
    }

    void Take()
    {
        while (!baPending.isEmpty()) {
            const int nLen = ExpectedModbusReplyLength(baPending, baRequest);
            FUZZ_CHECK(nLen >= -1 && nLen <= 5 + 255);
            if (nLen > 0)
                FUZZ_CHECK(nLen >= 5);
            if (nLen > 0 && baPending.size() >= nLen) {
                Emit(nLen);
                continue;
            }
            if (nLen >= 0)
                return;
            if (baPending.size() >= kMaxUnframed) {
                Emit(kMaxUnframed);
                continue;
            }
            return;
        }
    }

    void Quiet()
    {
        if (baPending.isEmpty() || ExpectedModbusReplyLength(baPending, baRequest) >= 0)
            return;
        Emit(baPending.size());
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzedDataProvider fdp(pData, nSize);
    static const int kFuncs[] = { FUNC_READ, FUNC_WRITE_ONE, FUNC_WRITE_TWO, FUNC_SCOPE };
    Assembler asmb;
    QByteArray baFed;
    while (fdp.remaining_bytes() > 0) {
        const int nWhat = fdp.ConsumeIntegralInRange<int>(0, 7);
        if (nWhat == 0) {
            // A new request goes out: a real frame, or raw bytes.
            if (fdp.ConsumeBool()) {
                const int nFunc = kFuncs[fdp.ConsumeIntegralInRange<int>(0, 3)];
                const QString strAddr = QString::number(fdp.ConsumeIntegral<quint16>(), 16);
                const int nValue = nFunc == FUNC_READ ? fdp.ConsumeIntegralInRange<int>(0, 3)
                                                      : fdp.ConsumeIntegral<int>();
                asmb.baRequest = BuildModbusFrame(nFunc, strAddr, nValue);
            } else {
                const std::string str = fdp.ConsumeRandomLengthString(16);
                asmb.baRequest = QByteArray(str.data(), int(str.size()));
            }
            ExpectedModbusReplyLength(baFed.right(4), fdp.ConsumeIntegral<int>());
        } else if (nWhat == 1) {
            asmb.Quiet();
        } else {
            const std::string str = fdp.ConsumeRandomLengthString(300);
            const QByteArray baChunk(str.data(), int(str.size()));
            baFed.append(baChunk);
            asmb.baPending.append(baChunk);
            asmb.Take();
        }
    }
    asmb.Quiet();
    // Nothing lost, nothing doubled, nothing reordered.
    QByteArray baAll;
    for (const QByteArray& baReply : qAsConst(asmb.listOut)) {
        FUZZ_CHECK(!baReply.isEmpty());
        baAll += baReply;
    }
    baAll += asmb.baPending;
    FUZZ_CHECK(baAll == baFed);
    return 0;
}
