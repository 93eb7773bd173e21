#ifndef SERVOREPLY_H
#define SERVOREPLY_H

#include <QByteArray>
#include <QString>

// What a received frame is, judged against the request it is meant to answer.
// The one place where reply bytes are checked: the manager matches every reply
// with it before routing, and the pages read the routed frame through it.
struct ServoReply
{
    enum Kind
    {
        NotAnswer, // not a reply to the request (strReason says why)
        Answer, // a valid answer; baData holds what it carries
        Exception, // the drive refused the request; nExceptionCode says why
    };

    Kind eKind = NotAnswer;
    // Function code of the answer (without the exception bit).
    int nFunc = 0;
    // Function 3: the register bytes (2 per register, high byte first).
    // Functions 6 and 16: address high, address low, then the value (6) or the
    // register count (16), high byte first.
    QByteArray baData;
    int nExceptionCode = 0;
    QString strReason;

    bool IsAnswer() const { return eKind == Answer; }
    bool IsException() const { return eKind == Exception; }
    // Answer or exception: the drive is there and answered this request.
    bool IsReply() const { return eKind != NotAnswer; }

    int RegisterCount() const { return baData.size() / 2; }
    // Register i of a read answer (0 when absent).
    quint16 Word(int i) const;
    // Address and value (function 6) or count (function 16) of a write echo.
    quint16 EchoAddress() const { return Word(0); }
    quint16 EchoValue() const { return Word(1); }

    // The failure in words for the user: the exception's meaning with its code,
    // or the reason the frame was not an answer.
    QString FailureText() const;
};

// The meaning of a Modbus exception code, in the interface's language.
QString ModbusExceptionText(int nCode);

// A Modbus RTU reply (serial link) to the request frame baRequest.
ServoReply CheckModbusReply(const QByteArray& baRequest, const QByteArray& baReply);

// The data field of a CAN reply frame to the request data field baRequest.
ServoReply CheckCanReply(const QByteArray& baRequest, const QByteArray& baReply);

// Either of the above by link type (COMM_MODBUS, COMM_CANBUS).
ServoReply CheckServoReply(int nCommMode, const QByteArray& baRequest, const QByteArray& baReply);

// Reads a frame that has already been matched to its request (the routed reply
// a page receives): the same checks of form, CRC and byte count, without the
// request. An empty frame is a request that got no answer.
ServoReply ReadServoReply(int nCommMode, const QByteArray& baReply);

// The longest value a function-16 request can carry on the CAN link: only the
// low 16 bits travel, so a value the drive could widen to something else is
// refused. Returns an empty text when the write can go out as asked, else why not.
QString WriteRefusal(int nCommMode, int nFunc, qint64 nValue);

#endif // SERVOREPLY_H
