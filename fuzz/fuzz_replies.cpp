// Drive replies: the bytes of one reply through the reply check and every
// decoder the pages use after it (parameters, status, debug, alarm history),
// on both link kinds.

#include "fuzzsupport.h"

#include "alarmrecords.h"
#include "dubegmodel.h"
#include "paramsdef.h"
#include "registertype.h"
#include "servoconv.h"
#include "servodatactl.h"
#include "servoframe.h"
#include "servorecords.h"
#include "servoreply.h"
#include "statusmodel.h"

#include <QDomElement>
#include <QJsonArray>
#include <QJsonObject>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Status model built once from the bundled file. StatusReply works only on copies, so this stays
// the reference each result is compared against.
QJsonArray g_arrStatus;
// Bundled error code table, matched against decoded history codes.
QList<STU_XML_ITEM> g_listCodes;
// Five type names plus an empty string, another name and a name with a trailing space; the first
// draw indexes this list.
const char* const kTypes[] = { "I16", "U16", "I32", "U32", "H16", "", "X32", "I16 " };

// Loads the bundled model through a ServoDataCtl over the scratch folder; failing to load it or to
// find STATUS stops the run.
void LoadBundled()
{
    ServoDataCtl store(FuzzScratchDir());
    if (store.LoadFile(FuzzBundledModelPath()) != 0)
        FuzzCheckFailed("bundled model", __FILE__, __LINE__);
    QDomElement status;
    if (store.GetSection(QStringLiteral("STATUS"), status) != 0)
        FuzzCheckFailed("bundled STATUS", __FILE__, __LINE__);
    g_arrStatus = BuildStatusModel(status);
    store.GetErrCodeTable(g_listCodes);
}

// Text after a 0x prefix must parse as unsigned hex, and anything else as signed decimal: "0x1F"
// and "-5" pass, "0x" alone does not.
bool IsNumberText(const QString& strText)
{
    bool bOk = false;
    if (strText.startsWith(QLatin1String("0x")))
        strText.mid(2).toULongLong(&bOk, 16);
    else
        strText.toLongLong(&bOk);
    return bOk;
}

// Decodes a reply the way the parameter page would for the given type name.
void ParamsReply(const QString& strType, const ServoReply& stuReply)
{
    const RegType eType = ParseRegType(strType);
    // What the parameter page decodes: the registers of a read answer, the value
    // of a write echo.
    if (stuReply.IsAnswer() && stuReply.nFunc == FUNC_READ) {
        FUZZ_CHECK(!stuReply.baData.isEmpty() && stuReply.baData.size() % 2 == 0);
        const QString strRaw = DecodeReadValue(eType, stuReply.baData);
        if (IsKnownParamType(eType)) {
            // H16 values must come back as 0x text, and the other known types as plain numbers.
            FUZZ_CHECK(strType == QLatin1String("H16") ? strRaw.startsWith(QLatin1String("0x"))
                                                       : IsNumberText(strRaw));
            // Converts the raw text with coefficients 0.01 and 3, then sends the 0.01 display text
            // back through the checked conversion.
            const QString strShown = RawToDisplay(strRaw, eType, QStringLiteral("0.01"));
            RawToDisplay(strRaw, eType, QStringLiteral("3"));
            qint32 nBack = 0;
            DisplayToRawChecked(strShown, eType, QStringLiteral("0.01"), QString(), nBack);
        }
    }
    // The echo value is decoded for every reply, not only for write answers.
    const QString strEcho = DecodeWriteEcho(eType, stuReply.EchoValue());
    if (strType == QLatin1String("U16") || strType == QLatin1String("I16")
        || strType == QLatin1String("H16"))
        FUZZ_CHECK(IsNumberText(strEcho));
    // Every failure has words for the user.
    FUZZ_CHECK(stuReply.IsAnswer() != !stuReply.FailureText().isEmpty());
}

void DebugReply(const ServoReply& stuReply, const QByteArray& baReply, int nMode)
{
    // Starts above 0xFFFF, so a decode that reports success without writing nValue fails the range
    // check.
    quint32 nValue = 0xDEADBEEF;
    if (DecodeReadReply(stuReply, nValue)) {
        FUZZ_CHECK(nValue <= 0xFFFF);
        // With no link, no read value may decode.
        FUZZ_CHECK(nMode != COMM_NONE);
        // Only a serial reply whose CRC holds carries a value.
        if (nMode == COMM_MODBUS)
            FUZZ_CHECK(baReply.size() == 7 && CheckCrc16(baReply));
    }
    // A write acknowledgement on the serial link must be an eight-byte frame with a valid CRC, and
    // none may decode without a link.
    const bool bAck = DecodeWriteAck(stuReply);
    if (bAck && nMode == COMM_MODBUS)
        FUZZ_CHECK(baReply.size() == 8 && CheckCrc16(baReply));
    FUZZ_CHECK(!(bAck && nMode == COMM_NONE));
    if (!stuReply.IsAnswer())
        FUZZ_CHECK(!DubegFailureText(QStringLiteral("f"), true, stuReply).isEmpty());
}

void AlarmReply(const ServoReply& stuReply)
{
    // Starts above 0xFFFF, so a success that leaves nCode unwritten fails the range check.
    quint32 nCode = 0xFFFFFFFF;
    if (DecodeHistoryReply(stuReply, nCode)) {
        FUZZ_CHECK(nCode <= 0xFFFF);
        // Every alarm matched for a decoded code must carry that code in its second value.
        for (const STU_XML_ITEM& stuItem : ServoDataCtl::MatchAlarm(g_listCodes, nCode))
            FUZZ_CHECK(HexTextToNumber(stuItem.strValue2) == nCode);
    }
}

// Applies the reply to a copy of the bundled status model for a drawn target that may lie outside
// the model.
void StatusReply(FuzzedDataProvider& fdp, const ServoReply& stuReply)
{
    // A reply for one of the model's watch targets, or for a made-up one.
    STU_STATUS_CTL stuStatus;
    // Ranges reach below zero (group -1, row -2) and styles include an empty one, so the target
    // need not exist in the model.
    stuStatus.nGroupId = fdp.ConsumeIntegralInRange<int>(-1, 20);
    stuStatus.nRow = fdp.ConsumeIntegralInRange<int>(-2, 40);
    static const char* const kStyles[] = { "listgroup", "checkgroup", "iogroup", "" };
    stuStatus.strChildStyle = QString::fromLatin1(kStyles[fdp.ConsumeIntegralInRange<int>(0, 3)]);
    stuStatus.strChildType = fdp.ConsumeBool() ? QStringLiteral("table") : QStringLiteral("switch");
    QJsonArray arrModel = g_arrStatus;
    const int nIndex = ApplyStatusReply(arrModel, stuStatus, stuReply);
    // A result of -1 means nothing was applied, and then the copy must equal the original; either
    // way the model keeps its size.
    FUZZ_CHECK(nIndex >= -1 && nIndex < arrModel.size());
    if (nIndex < 0)
        FUZZ_CHECK(arrModel == g_arrStatus);
    FUZZ_CHECK(arrModel.size() == g_arrStatus.size());
}

// The status page's value decoders over any register bytes.
void StatusDecoders(const QByteArray& baPayload)
{
    // Each type name must decode any bytes into the range from the lowest signed 32-bit value to
    // the highest unsigned 32-bit value.
    for (const char* pszType : kTypes) {
        const qint64 nRaw = RegRawValue(ParseRegType(QString::fromLatin1(pszType)), baPayload);
        FUZZ_CHECK(nRaw >= -2147483648LL && nRaw <= 4294967295LL);
    }
    DecodeSwitchStates(QStringLiteral("checkgroup"), QStringLiteral("8000"), baPayload);
    const QJsonArray arrLamps
        = DecodeSwitchStates(QStringLiteral("iogroup"), QStringLiteral("F0F0"), baPayload);
    // With the F0F0 mask the iogroup decoder must yield eight lamps whatever the payload holds.
    FUZZ_CHECK(arrLamps.size() == 8);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    LoadBundled();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // Draw order is type, link, three status bytes, then the rest as the reply.
    FuzzedDataProvider fdp(pData, nSize);
    const QString strType = QString::fromLatin1(
        kTypes[fdp.ConsumeIntegralInRange<size_t>(0, sizeof(kTypes) / sizeof(kTypes[0]) - 1)]);
    const bool bSerial = fdp.ConsumeBool();
    const std::string strStatus = fdp.ConsumeBytesAsString(3);
    const std::vector<uint8_t> vecReply = fdp.ConsumeRemainingBytes<uint8_t>();
    const QByteArray baReply(reinterpret_cast<const char*>(vecReply.data()), int(vecReply.size()));

    // The same bytes are read under each link kind and under no link; only the drawn link's
    // reading goes to the parameter decoder.
    for (int nMode : { COMM_MODBUS, COMM_CANBUS, COMM_NONE }) {
        const ServoReply stuReply = ReadServoReply(nMode, baReply);
        if (nMode == (bSerial ? COMM_MODBUS : COMM_CANBUS))
            ParamsReply(strType, stuReply);
        DebugReply(stuReply, baReply, nMode);
        AlarmReply(stuReply);
        // A fresh provider on each pass gives every link kind the same status target.
        FuzzedDataProvider fdpStatus(
            reinterpret_cast<const uint8_t*>(strStatus.data()), strStatus.size());
        StatusReply(fdpStatus, stuReply);
    }
    // The status decoders see the bytes after the first three; mid yields an empty array for
    // shorter replies.
    StatusDecoders(baReply.mid(3));

    const qint32 n32 = BytesToInt32(baReply);
    // Fewer than four bytes must convert to 0.
    if (baReply.size() < 4)
        FUZZ_CHECK(n32 == 0);
    return 0;
}
