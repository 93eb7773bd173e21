// Oscilloscope sample stream: bytes arriving in chunks on the serial link,
// cut into frames and decoded for a capture's channel set, with well-formed
// frames from the drive's side mixed into the noise; and single CAN frames.

#include "fuzzsupport.h"

#include "scopestream.h"

#include <cmath>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Channel type names the input picks from. The last, empty name is one more choice, with whatever
// width ScopeTypeWidth gives it.
const char* const kTypes[] = { "I16", "U16", "I32", "U32", "F32", "X16", "" };
// Each decoded sample is compared with its raw value times the channel's factor from this list, so
// negative and very large factors are covered.
const double kCoefs[] = { 1.0, 0.1, 0.001, -2.5, 1e6 };

// Draws a raw value that fits the channel: I16 gives -32768..32767, I32 the full signed 32-bit
// range and U32 0..UINT32_MAX. Any other 4-byte type gives 0..INT32_MAX, and everything else gives
// 0..65535.
qint64 RawInRange(FuzzedDataProvider& fdp, const STU_SCOPE_CHANNEL& ch)
{
    const QString& t = ch.strType;
    if (t == QLatin1String("I16"))
        return fdp.ConsumeIntegralInRange<qint64>(-32768, 32767);
    if (t == QLatin1String("I32"))
        return fdp.ConsumeIntegralInRange<qint64>(INT32_MIN, INT32_MAX);
    if (t == QLatin1String("U32"))
        return fdp.ConsumeIntegralInRange<qint64>(0, UINT32_MAX);
    if (ch.nWidth == 4)
        return fdp.ConsumeIntegralInRange<qint64>(0, INT32_MAX);
    return fdp.ConsumeIntegralInRange<qint64>(0, 65535);
}

// True when the values are equal or differ by at most 1e-9 of the larger magnitude. For example,
// 1000 and 1000.0000001 differ by 1e-7, which is within 1e-6, so they count as the same.
bool SameValue(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-9 * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

// libFuzzer calls this once before any input; it sets up the Qt core application.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInitApp(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzedDataProvider fdp(pData, nSize);
    // The channel set is read from the input first. nSampleBytes sums the widths of the enabled
    // channels and is the payload length the assembler is asked to cut.
    ScopeChannels aChannels;
    int nSampleBytes = 0;
    for (STU_SCOPE_CHANNEL& ch : aChannels) {
        ch.bEnabled = fdp.ConsumeBool();
        ch.strType = QString::fromLatin1(
            kTypes[fdp.ConsumeIntegralInRange<size_t>(0, sizeof(kTypes) / sizeof(kTypes[0]) - 1)]);
        ch.nWidth = ScopeTypeWidth(ch.strType);
        ch.dbCoef = kCoefs[fdp.ConsumeIntegralInRange<size_t>(0, 4)];
        if (ch.bEnabled)
            nSampleBytes += ch.nWidth;
    }

    ScopeFrameAssembler assembler;
    QList<QByteArray> listPayloads;
    while (fdp.remaining_bytes() > 0) {
        // Value 0 sends a well-formed frame, 1 clears the assembler, and 2 to 5 send noise, so
        // noise is four times as likely as a frame.
        const int nWhat = fdp.ConsumeIntegralInRange<int>(0, 5);
        if (nWhat == 0) {
            // A sample set as the drive sends it, whole in one chunk.
            std::array<qint64, 4> anRaw {};
            for (int k = 0; k < 4; ++k)
                anRaw[k] = RawInRange(fdp, aChannels[k]);
            const QByteArray baFrame = BuildScopeSerialFrame(aChannels, anRaw);
            // Exactly one new payload is expected only when the frame fits beside what is already
            // buffered. When it would pass kMaxBuffer, the result is not checked.
            const bool bFits
                = assembler.Buffer().size() + baFrame.size() <= ScopeFrameAssembler::kMaxBuffer;
            const int nBefore = listPayloads.size();
            assembler.Feed(baFrame, nSampleBytes, listPayloads);
            if (!bFits)
                continue;
            FUZZ_CHECK(listPayloads.size() == nBefore + 1);
            // The decoded samples must come back in channel order, one for each enabled channel,
            // each equal to raw times factor.
            const ScopeSampleList samples = DecodeSerialSampleFrame(listPayloads.last(), aChannels);
            int nAt = 0;
            for (int k = 0; k < 4; ++k) {
                if (!aChannels[k].bEnabled)
                    continue;
                FUZZ_CHECK(nAt < samples.size() && samples.at(nAt).nChannel == k);
                FUZZ_CHECK(
                    SameValue(samples.at(nAt).dbValue, double(anRaw[k]) * aChannels[k].dbCoef));
                ++nAt;
            }
            FUZZ_CHECK(nAt == samples.size());

            // The same set as one CAN frame.
            const QByteArray baCan = BuildScopeCanFrame(aChannels, anRaw);
            FUZZ_CHECK(baCan.size() <= 8);
            const ScopeSampleList canSamples = DecodeCanSampleFrame(baCan, aChannels);
            // nOffset adds up the width of every channel before k, enabled or not. A channel is
            // expected in the CAN frame only if it is enabled and ends within 8 bytes. With widths
            // 4, 4 and 2, the third channel starts at 8 and is not required.
            int nOffset = 0;
            for (int k = 0; k < 4; ++k) {
                const STU_SCOPE_CHANNEL& ch = aChannels[k];
                if (ch.bEnabled && nOffset + ch.nWidth <= 8) {
                    bool bFound = false;
                    for (const ScopeSample& s : canSamples) {
                        if (s.nChannel == k) {
                            FUZZ_CHECK(SameValue(s.dbValue, double(anRaw[k]) * ch.dbCoef));
                            bFound = true;
                        }
                    }
                    FUZZ_CHECK(bFound);
                }
                nOffset += ch.nWidth;
            }
        } else if (nWhat == 1) {
            assembler.Clear();
        } else {
            // A noise chunk of up to 600 bytes is fed as if read from the link. The same bytes
            // also check the stuffing round trip and that unstuffing never makes the data longer.
            const std::string str = fdp.ConsumeRandomLengthString(600);
            const QByteArray baChunk(str.data(), int(str.size()));
            assembler.Feed(baChunk, nSampleBytes, listPayloads);
            // Stuffing undoes exactly.
            FUZZ_CHECK(UnstuffScopePayload(StuffScopePayload(baChunk)) == baChunk);
            const QByteArray baOnce = UnstuffScopePayload(baChunk);
            FUZZ_CHECK(baOnce.size() <= baChunk.size());
            // The chunk as a CAN frame.
            const QByteArray baCan = baChunk.left(8);
            if (ClassifyScopeCanFrame(baCan) == ScopeCanFrameKind::Samples)
                DecodeCanSampleFrame(baCan, aChannels);
            else
                IsScopeDriveRequest(baCan);
        }
        // The buffer bound must hold after every action, whether it was noise, a clear or a frame.
        FUZZ_CHECK(assembler.Buffer().size() <= ScopeFrameAssembler::kMaxBuffer);
    }
    // Every payload collected, from frames or from noise, must be exactly nSampleBytes long and
    // decode to channels 0..3 with finite values.
    for (const QByteArray& baPayload : qAsConst(listPayloads)) {
        FUZZ_CHECK(baPayload.size() == nSampleBytes);
        const ScopeSampleList samples = DecodeSerialSampleFrame(baPayload, aChannels);
        for (const ScopeSample& s : samples) {
            FUZZ_CHECK(s.nChannel >= 0 && s.nChannel <= 3);
            FUZZ_CHECK(std::isfinite(s.dbValue));
        }
    }
    return 0;
}
