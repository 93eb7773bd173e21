/*
 * Decides whether a received frame answers the request in flight and turns it into a ServoReply
 * that callers read. A frame passes through three stages: its link envelope is checked and removed
 * (the CRC on the serial link, an 8-byte limit on CAN), ReadBody parses the slave, function and
 * field body that both links share, and Match compares slave, function and per-function fields
 * with the request. CheckServoReply runs all three stages; ReadServoReply runs only the first two,
 * for frames already matched. Every failure becomes a NotAnswer that carries a translated reason,
 * so callers need only test eKind.
 */
#include "servoreply.h"

#include "servoframe.h"
#include "servorecords.h"

#include <QCoreApplication>

#include <iterator>

namespace {

// An index outside the frame reads as 0, so the parsers can look at fields of short frames without
// bounds checks of their own.
quint8 At(const QByteArray& ba, int i)
{
    return i >= 0 && i < ba.size() ? quint8(ba.at(i)) : 0;
}

quint16 WordAt(const QByteArray& ba, int i)
{
    // High byte first, as Modbus orders register bytes: 0x12 then 0x34 gives 0x1234.
    return quint16((At(ba, i) << 8) | At(ba, i + 1));
}

QString Hex(int n, int nDigits = 2)
{
    // Zero-padded upper-case hex, e.g. Hex(0x83) gives 83 and Hex(0x1A, 4) gives 001A.
    return QStringLiteral("%1").arg(n, nDigits, 16, QLatin1Char('0')).toUpper();
}

ServoReply NotAnswer(const QString& strReason)
{
    ServoReply stu;
    stu.strReason = strReason;
    return stu;
}

ServoReply ExceptionReply(int nFunc, int nCode)
{
    ServoReply stu;
    stu.eKind = ServoReply::Exception;
    stu.nFunc = nFunc;
    stu.nExceptionCode = nCode;
    return stu;
}

ServoReply AnswerOf(int nFunc, const QByteArray& baData)
{
    ServoReply stu;
    stu.eKind = ServoReply::Answer;
    stu.nFunc = nFunc;
    stu.baData = baData;
    return stu;
}

// The parts of a frame common to both links once its envelope (CRC on the
// serial link, the frame size on CAN) has been taken off: slave, function,
// then the function's fields. nTail is the number of bytes after the fields
// that belong to the envelope.
ServoReply ReadBody(const QByteArray& baBody, bool bCan)
{
    if (baBody.isEmpty())
        return NotAnswer(QCoreApplication::translate("ServoReply", "无应答"));
    // Three bytes are the least any form has: slave, function and one field byte (the exception
    // code or a read's byte count).
    if (baBody.size() < 3)
        return NotAnswer(
            QCoreApplication::translate("ServoReply", "应答过短（%1 字节）").arg(baBody.size()));
    const int nFunc = At(baBody, 1);
    // The high bit marks an exception, e.g. function 0x83 is an exception to a read (3), with its
    // code at byte 2.
    if (nFunc & 0x80) {
        // Exception: slave, function | 0x80, code (CAN may pad the frame).
        if (!bCan && baBody.size() != 3)
            return NotAnswer(QCoreApplication::translate("ServoReply", "异常应答长度错误"));
        return ExceptionReply(nFunc & 0x7F, At(baBody, 2));
    }
    switch (nFunc) {
    case FUNC_READ: {
        const int nCount = At(baBody, 2);
        // A read answer carries whole registers, so the byte count must be even and non-zero.
        if (nCount == 0 || nCount % 2 != 0)
            return NotAnswer(
                QCoreApplication::translate("ServoReply", "字节数 %1 无效").arg(nCount));
        // On CAN the frame may run past the counted bytes; on the serial link the body must end
        // exactly there, e.g. a two-register read has count 4 and a serial body of 3 + 4 = 7
        // bytes.
        if (bCan ? baBody.size() < 3 + nCount : baBody.size() != 3 + nCount)
            return NotAnswer(
                QCoreApplication::translate("ServoReply", "字节数 %1 与应答长度不符").arg(nCount));
        return AnswerOf(nFunc, baBody.mid(3, nCount));
    }
    case FUNC_WRITE_ONE:
    case FUNC_WRITE_TWO:
    case FUNC_SCOPE:
        // Write and scope answers carry four bytes after slave and function: the address, then the
        // value or the count.
        if (bCan ? baBody.size() < 6 : baBody.size() != 6)
            return NotAnswer(QCoreApplication::translate("ServoReply", "写应答长度错误"));
        // A CAN write answer fills the rest of its frame with zeros, as the request does.
        if (bCan && baBody.mid(6).count('\0') != baBody.size() - 6)
            return NotAnswer(QCoreApplication::translate("ServoReply", "写应答末尾字节非零"));
        // baData keeps those four bytes without slave and function, which is where EchoAddress and
        // EchoValue read them.
        return AnswerOf(nFunc, baBody.mid(2, 4));
    default:
        return NotAnswer(
            QCoreApplication::translate("ServoReply", "未知功能码 %1").arg(Hex(nFunc)));
    }
}

// Takes the serial envelope off: the CRC must match the bytes before it.
ServoReply ReadModbus(const QByteArray& baReply)
{
    if (baReply.isEmpty())
        return NotAnswer(QCoreApplication::translate("ServoReply", "无应答"));
    // Five bytes is the shortest serial reply: slave, function, exception code and the two CRC
    // bytes.
    if (baReply.size() < 5)
        return NotAnswer(
            QCoreApplication::translate("ServoReply", "应答过短（%1 字节）").arg(baReply.size()));
    if (!CheckCrc16(baReply))
        return NotAnswer(QCoreApplication::translate("ServoReply", "CRC 校验错误"));
    // The two CRC bytes are cut off before the body is parsed, so ReadBody sees the same layout as
    // on CAN.
    return ReadBody(baReply.left(baReply.size() - 2), false);
}

ServoReply ReadCan(const QByteArray& baReply)
{
    // A CAN data field holds at most 8 bytes; short frames are left for ReadBody to reject.
    if (baReply.size() > 8)
        return NotAnswer(QCoreApplication::translate("ServoReply", "CAN 帧长度错误"));
    return ReadBody(baReply, true);
}

// Compares an answer with the request it is meant to answer (both links use
// the same field positions up to the value).
ServoReply Match(const QByteArray& baRequest, const QByteArray& baReply, ServoReply stu)
{
    // A frame that already failed its own checks keeps its reason; matching only narrows replies
    // further.
    if (!stu.IsReply())
        return stu;
    // An empty or short request means none is waiting, so no frame can count as its answer.
    if (baRequest.size() < 6)
        return NotAnswer(QCoreApplication::translate("ServoReply", "没有待应答的请求"));
    // The slave address must be the one asked, so a reply from another station is rejected.
    if (At(baReply, 0) != At(baRequest, 0))
        return NotAnswer(QCoreApplication::translate("ServoReply", "站号 %1 不是请求的站号 %2")
                             .arg(At(baReply, 0))
                             .arg(At(baRequest, 0)));
    const int nReqFunc = At(baRequest, 1);
    // The exception bit is already stripped from stu.nFunc, so an exception to the request's own
    // function passes this check.
    if (stu.nFunc != nReqFunc)
        return NotAnswer(QCoreApplication::translate("ServoReply", "功能码 %1 不是请求的 %2")
                             .arg(Hex(stu.nFunc))
                             .arg(Hex(nReqFunc)));
    // An exception has no fields to compare, so it is accepted once slave and function agree.
    if (stu.IsException())
        return stu;
    const quint16 nReqAddr = WordAt(baRequest, 2);
    // Both links place the register address at request bytes 2 and 3, followed by the count (read)
    // or the value (write one).
    const quint16 nReqWord = WordAt(baRequest, 4);
    switch (nReqFunc) {
    case FUNC_READ:
        // E.g. a request for 2 registers needs an answer with 4 data bytes.
        if (stu.RegisterCount() != nReqWord)
            return NotAnswer(
                QCoreApplication::translate("ServoReply", "应答 %1 个寄存器，请求的是 %2 个")
                    .arg(stu.RegisterCount())
                    .arg(nReqWord));
        break;
    case FUNC_WRITE_ONE:
        if (stu.EchoAddress() != nReqAddr || stu.EchoValue() != nReqWord)
            return NotAnswer(QCoreApplication::translate(
                "ServoReply", "写应答（地址 %1 值 %2）与请求（地址 %3 值 %4）不符")
                                 .arg(Hex(stu.EchoAddress(), 4), Hex(stu.EchoValue(), 4),
                                     Hex(nReqAddr, 4), Hex(nReqWord, 4)));
        break;
    case FUNC_WRITE_TWO:
        // For function 16 the address is always compared; the count only for requests longer than
        // 8 bytes, which a CAN data field never is.
        if (stu.EchoAddress() != nReqAddr)
            return NotAnswer(
                QCoreApplication::translate("ServoReply", "写应答地址 %1 与请求地址 %2 不符")
                    .arg(Hex(stu.EchoAddress(), 4), Hex(nReqAddr, 4)));
        // On CAN the request carries the value where the serial frame has the count,
        // and the drive answers with the count of registers it wrote.
        if (baRequest.size() > 8 && stu.EchoValue() != nReqWord)
            return NotAnswer(
                QCoreApplication::translate("ServoReply", "写应答寄存器数 %1 与请求的 %2 不符")
                    .arg(stu.EchoValue())
                    .arg(nReqWord));
        break;
    default:
        // A scope request (101) is accepted once slave and function match.
        break;
    }
    return stu;
}

} // namespace

quint16 ServoReply::Word(int i) const
{
    // Register i starts at byte 2i; past the end At makes it read 0.
    return WordAt(baData, 2 * i);
}

QString ServoReply::FailureText() const
{
    if (eKind == Exception)
        return ModbusExceptionText(nExceptionCode);
    if (eKind == NotAnswer)
        return strReason.isEmpty() ? QCoreApplication::translate("ServoReply", "应答无效")
                                   : strReason;
    return QString();
}

QString ModbusExceptionText(int nCode)
{
    // The exception codes of the Modbus application protocol (7 and 9 are unused).
    static const char* const kMeanings[] = { nullptr, QT_TRANSLATE_NOOP("ServoReply", "非法功能"),
        QT_TRANSLATE_NOOP("ServoReply", "非法数据地址"),
        QT_TRANSLATE_NOOP("ServoReply", "非法数据值"),
        QT_TRANSLATE_NOOP("ServoReply", "从站设备故障"),
        QT_TRANSLATE_NOOP("ServoReply", "确认，处理中"),
        QT_TRANSLATE_NOOP("ServoReply", "从站设备忙"), nullptr,
        QT_TRANSLATE_NOOP("ServoReply", "存储奇偶性差错"), nullptr,
        QT_TRANSLATE_NOOP("ServoReply", "网关路径不可用"),
        QT_TRANSLATE_NOOP("ServoReply", "网关目标设备无响应") };
    // A code outside the table or on an empty slot (0, 7 or 9) falls back to the unknown-exception
    // text, still showing the code in hex.
    const char* pMeaning
        = nCode >= 0 && nCode < int(std::size(kMeanings)) ? kMeanings[nCode] : nullptr;
    // QT_TRANSLATE_NOOP only marks the table's texts for the catalogue; they are translated here
    // at run time.
    return QCoreApplication::translate("ServoReply", "%1（异常码 %2）")
        .arg(pMeaning ? QCoreApplication::translate("ServoReply", pMeaning)
                      : QCoreApplication::translate("ServoReply", "未知异常"),
            Hex(nCode));
}

ServoReply CheckModbusReply(const QByteArray& baRequest, const QByteArray& baReply)
{
    return Match(baRequest, baReply, ReadModbus(baReply));
}

ServoReply CheckCanReply(const QByteArray& baRequest, const QByteArray& baReply)
{
    return Match(baRequest, baReply, ReadCan(baReply));
}

ServoReply CheckServoReply(int nCommMode, const QByteArray& baRequest, const QByteArray& baReply)
{
    if (nCommMode == COMM_CANBUS)
        return CheckCanReply(baRequest, baReply);
    if (nCommMode == COMM_MODBUS)
        return CheckModbusReply(baRequest, baReply);
    // Any other mode, such as COMM_NONE, means no link is open.
    return NotAnswer(QCoreApplication::translate("ServoReply", "未连接"));
}

ServoReply ReadServoReply(int nCommMode, const QByteArray& baReply)
{
    if (nCommMode == COMM_CANBUS)
        return ReadCan(baReply);
    if (nCommMode == COMM_MODBUS)
        return ReadModbus(baReply);
    return NotAnswer(QCoreApplication::translate("ServoReply", "未连接"));
}

QString WriteRefusal(int nCommMode, int nFunc, qint64 nValue)
{
    // Only function 16 on CAN is limited; every other combination returns an empty text.
    if (nCommMode != COMM_CANBUS || nFunc != FUNC_WRITE_TWO)
        return QString();
    // Only 0 to 32767 reach the drive unchanged however it widens the 16 bits.
    if (nValue >= 0 && nValue <= 0x7FFF)
        return QString();
    // Only values outside 0 to 32767 get here, e.g. 40000 (its low 16 bits have the high bit set)
    // or -1.
    return QCoreApplication::translate(
        "ServoReply", "CAN 请求帧只能携带 16 位数值，32 位值 %1 无法写入（可写范围 0 至 32767）")
        .arg(nValue);
}
