#ifndef SCOPESTREAM_H
#define SCOPESTREAM_H

// The drive's oscilloscope sample stream, both directions, without widgets.
//
// Serial link: each sample set travels as one frame
//     0x02  stuffed payload  0x03
// where the payload holds the enabled channels only, in channel order, each
// 2 or 4 bytes wide. Stuffing replaces 0x02 by 0x04 0x06, 0x03 by 0x04 0x07
// and 0x04 by 0x04 0x04. 16-bit values are big-endian; values of a known
// 32-bit type (I32, U32) go low 16-bit word first, each word high byte first
// (as RegRawValue reads registers); a 4-byte value of an unknown type is plain
// big-endian.
//
// CAN link: one frame (identifier 0x010..0x017) per sample set, all four
// channels at fixed offsets: channel 1 at 0, each following channel after the
// widths of all channels before it, enabled or not; at most 8 bytes travel.
// Values of a known 32-bit type are plain big-endian on CAN; a 4-byte value of
// an unknown type has its 16-bit halves exchanged. The drive also asks for the
// tool's 0x65 answer on these identifiers (01 65 01 01 00 00 00 00); the manager
// hands on the echo of the tool's own request in flight as a reply; every other
// frame there is a sample set, whatever its bytes.

#include "registertype.h"
#include "scopesample.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>

constexpr char kScopeStx = 0x02;
constexpr char kScopeEtx = 0x03;
constexpr char kScopeEsc = 0x04;

// Function code of the drive's request on CAN and of the tool's answer.
constexpr int kScopeCanRequestFunc = 0x65;
// Register address text of the tool's answer to that request.
constexpr char kScopeCanAnswerAddr[] = "0102";

// How one channel of a capture is read from a sample frame.
struct STU_SCOPE_CHANNEL
{
    bool bEnabled = false;
    int nWidth = 0; // bytes per value: ScopeTypeWidth of the type
    double dbCoef = 0.0; // scale factor of the enabled channel
    RegTypeText strType; // type text as the description file gives it, parsed
};

using ScopeChannels = std::array<STU_SCOPE_CHANNEL, 4>;

// Bytes per value of a signal with this type text (its registers' bytes).
int ScopeTypeWidth(const RegTypeText& strType);

// Serial framing: stuffing and its inverse. An escape byte followed by an
// unknown byte is dropped together with it; a trailing escape byte is dropped.
QByteArray StuffScopePayload(const QByteArray& baPayload);
QByteArray UnstuffScopePayload(const QByteArray& baStuffed);

// Cuts the serial byte stream into sample payloads.
class ScopeFrameAssembler
{
public:
    static constexpr int kMaxBuffer = 10000;

    // Appends the received bytes (the buffer is emptied when it would hold more
    // than kMaxBuffer bytes), cuts every complete frame and appends to
    // listPayloads the unstuffed payloads that are exactly nSampleBytes long.
    // A frame runs from the latest 0x02 before the first 0x03 that follows it.
    void Feed(const QByteArray& baData, int nSampleBytes, QList<QByteArray>& listPayloads);
    void Clear() { m_baBuffer.clear(); }
    const QByteArray& Buffer() const { return m_baBuffer; }

private:
    QByteArray m_baBuffer;
};

// One value from its bytes (the bytes of its width, fewer when the frame ended
// early), read by RegRawValue: a known type by its width and sign, an unknown
// one as a big-endian number (0 when that does not fit a signed 32-bit value).
// A known value of more than one register cut short reads 0; one of a single
// register cut short is its plain reading. The result is multiplied by dbCoef.
double DecodeScopeValue(const QByteArray& baBytes, RegType eType, double dbCoef);

// Sample set of one serial payload: the enabled channels in channel order.
ScopeSampleList DecodeSerialSampleFrame(
    const QByteArray& baPayload, const ScopeChannels& aChannels);
// Sample set of one CAN sample frame: all four channels at fixed offsets.
ScopeSampleList DecodeCanSampleFrame(const QByteArray& baFrame, const ScopeChannels& aChannels);

enum class ScopeCanFrameKind
{
    Samples, // a sample set
    DriveRequest, // the drive asks for the 0x65 answer
};

// True for the drive's request, exactly 01 65 01 01 00 00 00 00.
bool IsScopeDriveRequest(const QByteArray& baFrame);
ScopeCanFrameKind ClassifyScopeCanFrame(const QByteArray& baFrame);

// --- The drive's side (simulated drive, tests, benchmarks) -----------------

// Bytes of one raw value as the given link carries it; nRaw is the register
// content (two's complement for signed types), cut to the width.
QByteArray EncodeScopeValue(qint64 nRaw, int nWidth, RegType eType, bool bCan);

// One complete serial sample frame (delimited and stuffed, exactly as the
// tool receives it) for the raw values of the enabled channels of aChannels;
// anRaw holds one raw value per channel, disabled channels are skipped.
QByteArray BuildScopeSerialFrame(
    const ScopeChannels& aChannels, const std::array<qint64, 4>& anRaw);

// One CAN sample frame payload (all four channels at their fixed offsets,
// disabled ones as zeros, cut to 8 bytes) for the raw values anRaw.
QByteArray BuildScopeCanFrame(const ScopeChannels& aChannels, const std::array<qint64, 4>& anRaw);

// The raw value that DecodeScopeValue turns into dbValue with coef dbCoef
// (rounded to the nearest integer, clamped to the type's range).
qint64 ScopeRawFromValue(double dbValue, RegType eType, double dbCoef);

#endif // SCOPESTREAM_H
