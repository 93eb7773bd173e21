/*
 * Implements the scope sample stream in both directions. On the serial link a payload sits between
 * STX and ETX, with those bytes and the escape byte stuffed as escape pairs. ScopeFrameAssembler
 * buffers the bytes, cuts out frames and keeps only payloads of the capture's sample length. The
 * decode functions split a serial payload or CAN frame by channel width into scaled values. The
 * encode and build functions produce such frames from raw values, ordering 32-bit words per link
 * and type.
 */
#include "scopestream.h"

#include <QtGlobal>
#include <cmath>

namespace {
// Types whose registers RegRawValue reads word by word, low word first: on the
// serial link their words travel in that order.
bool IsWordSwappedType(RegType eType)
{
    // Unknown types and one-register types are never treated as word-swapped.
    const RegTypeInfo& info = RegTypeInfoOf(eType);
    return info.IsKnown() && info.nRegisters > 1;
}
} // namespace

int ScopeTypeWidth(const RegTypeText& strType)
{
    return strType.Info().Bytes();
}

QByteArray StuffScopePayload(const QByteArray& baPayload)
{
    QByteArray baOut;
    // The reserve allows about a quarter of the bytes to be escaped plus room; more escapes only
    // make the array grow.
    baOut.reserve(baPayload.size() + baPayload.size() / 4 + 2);
    for (char c : baPayload) {
        switch (c) {
        case kScopeStx:
            baOut.append(kScopeEsc).append(char(0x06));
            break;
        case kScopeEtx:
            baOut.append(kScopeEsc).append(char(0x07));
            break;
        case kScopeEsc:
            baOut.append(kScopeEsc).append(kScopeEsc);
            break;
        default:
            baOut.append(c);
            break;
        }
    }
    return baOut;
}

QByteArray UnstuffScopePayload(const QByteArray& baStuffed)
{
    QByteArray baOut;
    baOut.reserve(baStuffed.size());
    const int nLen = baStuffed.size();
    for (int i = 0; i < nLen; ++i) {
        const char c = baStuffed.at(i);
        if (c != kScopeEsc) {
            baOut.append(c);
            continue;
        }
        if (i + 1 >= nLen)
            break; // a lone escape at the end carries nothing
        // Worked pairs: escape then 0x06 gives STX, escape then 0x07 gives ETX, and two escapes
        // give one escape.
        const char cNext = baStuffed.at(++i);
        if (cNext == 0x06)
            baOut.append(kScopeStx);
        else if (cNext == 0x07)
            baOut.append(kScopeEtx);
        else if (cNext == kScopeEsc)
            baOut.append(kScopeEsc);
        // any other follower: both bytes are dropped
    }
    return baOut;
}

void ScopeFrameAssembler::Feed(
    const QByteArray& baData, int nSampleBytes, QList<QByteArray>& listPayloads)
{
    m_baBuffer.append(baData);
    // A buffer grown past kMaxBuffer is emptied whole, with the bytes just appended, before any
    // scan; frames resume at the next STX received.
    if (m_baBuffer.size() > kMaxBuffer) {
        m_baBuffer.clear();
        return;
    }
    // One pass: after each cut the scan simply goes on from the byte behind it,
    // which is where a rescan of the shortened buffer would start.
    const char* pData = m_baBuffer.constData();
    const int nLen = m_baBuffer.size();
    int nConsumed = 0;
    int nStx = -1;
    for (int i = 0; i < nLen; ++i) {
        const char c = pData[i];
        // A later STX restarts the frame, so bytes after an unterminated STX are dropped by the
        // next cut; an ETX with no STX before it is ignored.
        if (c == kScopeStx) {
            nStx = i;
        } else if (c == kScopeEtx && nStx >= 0) {
            const QByteArray baPayload
                = UnstuffScopePayload(QByteArray::fromRawData(pData + nStx + 1, i - nStx - 1));
            // The length is checked after unstuffing; a frame of any other length is still
            // consumed but dropped.
            if (baPayload.size() == nSampleBytes)
                listPayloads.append(baPayload);
            nConsumed = i + 1;
            nStx = -1;
        }
    }
    // Bytes after the last ETX, such as an STX and half a payload, stay buffered for the next
    // Feed.
    if (nConsumed > 0)
        m_baBuffer.remove(0, nConsumed);
}

double DecodeScopeValue(const QByteArray& baBytes, RegType eType, double dbCoef)
{
    // A value of several registers cut short by the end of a CAN frame has no
    // word order left to read: it reads 0.
    const RegTypeInfo& info = RegTypeInfoOf(eType);
    // e.g. a 4-byte word-swapped type starting at offset 6 of an 8-byte CAN frame gets 2 bytes and
    // reads 0.
    const bool bCutWords = IsWordSwappedType(eType) && baBytes.size() < info.Bytes();
    const qint64 nRaw = bCutWords ? 0 : RegRawValue(eType, baBytes);
    return double(nRaw) * dbCoef;
}

ScopeSampleList DecodeSerialSampleFrame(const QByteArray& baPayload, const ScopeChannels& aChannels)
{
    ScopeSampleList listSamples;
    int nOffset = 0;
    for (int k = 0; k < 4; ++k) {
        const STU_SCOPE_CHANNEL& ch = aChannels[k];
        if (!ch.bEnabled)
            continue;
        // A serial payload holds only enabled channels, so disabled ones do not move the offset; a
        // channel starting past the payload's end is left out.
        if (nOffset < baPayload.size())
            listSamples.append({ k,
                DecodeScopeValue(
                    baPayload.mid(nOffset, ch.nWidth), ch.strType.Type(), ch.dbCoef) });
        nOffset += ch.nWidth;
    }
    return listSamples;
}

ScopeSampleList DecodeCanSampleFrame(const QByteArray& baFrame, const ScopeChannels& aChannels)
{
    ScopeSampleList listSamples;
    int nOffset = 0;
    for (int k = 0; k < 4; ++k) {
        const STU_SCOPE_CHANNEL& ch = aChannels[k];
        // On CAN each channel takes its width whether enabled or not, so later channels can fall
        // beyond the 8 bytes and be left out.
        if (ch.bEnabled && nOffset < baFrame.size()) {
            QByteArray baBytes = baFrame.mid(nOffset, ch.nWidth);
            // The two 16-bit words are exchanged: bytes 1 2 3 4 become 3 4 1 2 before decoding.
            if (ch.nWidth == 4 && baBytes.size() == 4)
                baBytes = baBytes.mid(2, 2) + baBytes.left(2);
            listSamples.append({ k, DecodeScopeValue(baBytes, ch.strType.Type(), ch.dbCoef) });
        }
        nOffset += ch.nWidth;
    }
    return listSamples;
}

bool IsScopeDriveRequest(const QByteArray& baFrame)
{
    static const QByteArray s_baAsk = QByteArray::fromHex("0165010100000000");
    return baFrame == s_baAsk;
}

ScopeCanFrameKind ClassifyScopeCanFrame(const QByteArray& baFrame)
{
    // Only a frame equal to that exact eight-byte pattern counts as the request; every other
    // frame, of any length, is taken as samples.
    return IsScopeDriveRequest(baFrame) ? ScopeCanFrameKind::DriveRequest
                                        : ScopeCanFrameKind::Samples;
}

QByteArray EncodeScopeValue(qint64 nRaw, int nWidth, RegType eType, bool bCan)
{
    // The value is written big-endian into nWidth bytes and higher bits are cut off; e.g. -1 at
    // width 2 gives FF FF.
    const quint64 nBits = quint64(nRaw);
    QByteArray baBytes(nWidth, '\0');
    for (int i = 0; i < nWidth; ++i)
        baBytes[nWidth - 1 - i] = char((nBits >> (8 * i)) & 0xFF);
    if (nWidth == 4) {
        // Known 32-bit types travel word-swapped on the serial link; on CAN the
        // receiver swaps every 4-byte value back before reading it.
        const bool bSwap = bCan ? !IsWordSwappedType(eType) : IsWordSwappedType(eType);
        if (bSwap)
            baBytes = baBytes.mid(2, 2) + baBytes.left(2);
    }
    return baBytes;
}

QByteArray BuildScopeSerialFrame(const ScopeChannels& aChannels, const std::array<qint64, 4>& anRaw)
{
    QByteArray baPayload;
    for (int k = 0; k < 4; ++k) {
        if (aChannels[k].bEnabled)
            baPayload += EncodeScopeValue(
                anRaw[k], aChannels[k].nWidth, aChannels[k].strType.Type(), false);
    }
    QByteArray baFrame;
    // The reserve covers the worst case of every byte escaped plus the two delimiters.
    baFrame.reserve(baPayload.size() * 2 + 2);
    baFrame.append(kScopeStx);
    baFrame.append(StuffScopePayload(baPayload));
    baFrame.append(kScopeEtx);
    return baFrame;
}

QByteArray BuildScopeCanFrame(const ScopeChannels& aChannels, const std::array<qint64, 4>& anRaw)
{
    QByteArray baFrame;
    for (int k = 0; k < 4; ++k) {
        const STU_SCOPE_CHANNEL& ch = aChannels[k];
        // Disabled channels are sent as zero but keep their width, matching the offsets
        // DecodeCanSampleFrame uses; the result is cut to the 8 data bytes of a CAN frame.
        baFrame += EncodeScopeValue(ch.bEnabled ? anRaw[k] : 0, ch.nWidth, ch.strType.Type(), true);
    }
    return baFrame.left(8);
}

qint64 ScopeRawFromValue(double dbValue, RegType eType, double dbCoef)
{
    // A zero coefficient or a NaN or infinite value gives 0 instead of a division by zero.
    if (dbCoef == 0.0 || !std::isfinite(dbValue))
        return 0;
    const RegTypeInfo& info = RegTypeInfoOf(eType);
    // Rounds to the nearest raw count and clamps it to the type's range; e.g. 12.34 with
    // coefficient 0.1 gives 123.
    return qint64(qBound(double(info.nMin), std::round(dbValue / dbCoef), double(info.nMax)));
}
