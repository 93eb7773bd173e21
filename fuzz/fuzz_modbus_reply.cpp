// The reply check: any bytes against a real request of either link. Whatever
// it accepts must answer that request exactly (slave, function, byte count,
// write echo, CRC on the serial link), and a routed reply reads the same
// without its request.

#include "fuzzsupport.h"

#include "servoframe.h"
#include "servorecords.h"
#include "servoreply.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzedDataProvider fdp(pData, nSize);
    static const int kFuncs[] = { FUNC_READ, FUNC_WRITE_ONE, FUNC_WRITE_TWO, FUNC_SCOPE };
    const bool bCan = fdp.ConsumeBool();
    const int nMode = bCan ? COMM_CANBUS : COMM_MODBUS;
    const int nFunc = kFuncs[fdp.ConsumeIntegralInRange<int>(0, 3)];
    const QString strAddr = QString::number(fdp.ConsumeIntegral<quint16>(), 16);
    const int nValue = nFunc == FUNC_READ ? fdp.ConsumeIntegralInRange<int>(0, 3)
                                          : fdp.ConsumeIntegral<int>();
    const QByteArray baRequest = bCan ? BuildCanData(nFunc, strAddr, nValue)
                                      : BuildModbusFrame(nFunc, strAddr, nValue);
    const std::string str = fdp.ConsumeRandomLengthString(300);
    QByteArray baReply(str.data(), int(str.size()));
    // Half the time a frame with a valid CRC, so the checks behind it are reached.
    if (!bCan && fdp.ConsumeBool())
        AppendCrc16(baReply);

    const ServoReply stu = CheckServoReply(nMode, baRequest, baReply);
    if (!stu.IsReply()) {
        FUZZ_CHECK(!stu.strReason.isEmpty());
        return 0;
    }
    FUZZ_CHECK(baReply.size() >= 3);
    FUZZ_CHECK(baReply.at(0) == baRequest.at(0));
    FUZZ_CHECK(stu.nFunc == nFunc);
    if (!bCan)
        FUZZ_CHECK(CheckCrc16(baReply));
    else
        FUZZ_CHECK(baReply.size() <= 8);
    if (stu.IsAnswer()) {
        if (nFunc == FUNC_READ) {
            FUZZ_CHECK(stu.baData.size() == 2 * (nValue & 0xFFFF));
            if (!bCan)
                FUZZ_CHECK(baReply.size() == 5 + stu.baData.size());
        } else if (nFunc != FUNC_SCOPE) {
            // (101 is the drive's own function: only its function code is matched.)
            FUZZ_CHECK(stu.baData.size() == 4);
            FUZZ_CHECK(stu.baData.left(2) == baRequest.mid(2, 2));
            if (nFunc == FUNC_WRITE_ONE)
                FUZZ_CHECK(stu.baData == baRequest.mid(2, 4));
        }
    }
    const ServoReply stuRead = ReadServoReply(nMode, baReply);
    FUZZ_CHECK(stuRead.eKind == stu.eKind);
    FUZZ_CHECK(stuRead.baData == stu.baData);
    FUZZ_CHECK(stuRead.nExceptionCode == stu.nExceptionCode);
    return 0;
}
