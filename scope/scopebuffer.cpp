/*
 * Stores one channel's samples in chunks held by shared_ptr, and each chunk picks the most compact
 * encoding that gives its values back exactly. Append goes through WritableTail, which starts a
 * new chunk when the last one is full and copies the last one when a snapshot also holds it.
 * Append then keeps the chunk's integer kind, or, on a value that kind cannot give back,
 * re-encodes the chunk through PickKind or falls back to doubles. Every run of kBlockValues values
 * records its min and max, which MinMax uses to skip whole blocks. A value's position is the
 * global index m_nHead + i, split by kChunkShift into chunk and offset, and KeepLast moves m_nHead
 * forward and frees whole chunks.
 */
#include "scopebuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The low 16 bits of a global index give the offset within a chunk; this holds because every chunk
// except the last holds exactly kChunkValues values.
constexpr qint64 kChunkMask = ScopeChannelBuffer::kChunkValues - 1;
constexpr int kChunkShift = 16;
static_assert((1 << kChunkShift) == ScopeChannelBuffer::kChunkValues, "chunk size");
// Blocks divide a chunk evenly, so no block summary ever spans two chunks.
static_assert(ScopeChannelBuffer::kChunkValues % ScopeChannelBuffer::kBlockValues == 0, "blocks");

// The largest quotient magnitude accepted before llround, which keeps the rounded result within
// qint32 on both sides.
constexpr double kInt32Limit = 2147483647.0;

// The integer that gives dbValue back exactly as integer * dbScale, with the
// sign of a zero kept.
bool EncodeScaled(double dbValue, double dbScale, qint32& nRaw)
{
    // With a zero scale only +0.0 can be given back, since 0 * 0.0 is +0.0; -0.0 and every other
    // value are refused.
    if (dbScale == 0.0) {
        nRaw = 0;
        return dbValue == 0.0 && !std::signbit(dbValue);
    }
    const double dbQuot = dbValue / dbScale;
    // Infinite quotients fail the bound as well; the bound also keeps llround and the qint32 cast
    // in range.
    if (!(std::abs(dbQuot) <= kInt32Limit))
        return false; // also NaN
    const qint64 n = std::llround(dbQuot);
    const double dbBack = double(n) * dbScale;
    // Round-trip test: 0.3 with scale 0.1 gives a quotient that rounds to 3, but 3 * 0.1 is
    // 0.30000000000000004, so 0.3 is refused; the sign test stops -0.0 from becoming 0.
    if (dbBack != dbValue || std::signbit(dbBack) != std::signbit(dbValue))
        return false;
    nRaw = qint32(n);
    return true;
}

// The same for integer / 100: a value written with two decimals and read back
// is the double nearest to that fraction, which is what the division gives.
bool EncodeCenti(double dbValue, qint32& nRaw)
{
    // For example, 1.23 times 100 rounds to 123, and 123 / 100.0 is the double nearest 1.23, so
    // 1.23 encodes as 123; 1.234 also rounds to 123 but fails the check below.
    const double dbTimes = dbValue * 100.0;
    if (!(std::abs(dbTimes) <= kInt32Limit))
        return false;
    const qint64 n = std::llround(dbTimes);
    const double dbBack = double(n) / 100.0;
    if (dbBack != dbValue || std::signbit(dbBack) != std::signbit(dbValue))
        return false;
    nRaw = qint32(n);
    return true;
}
} // namespace

// A run of up to kChunkValues consecutive values; eKind decides whether vecInt or vecReal holds
// them, and the block vectors have one entry for each started block of kBlockValues.
struct ScopeChannelBuffer::Chunk
{
    enum class Kind
    {
        Scaled, // vecInt[i] * dbScale
        Centi, // vecInt[i] / 100
        Real, // vecReal[i]
    };
    // A fresh chunk is Scaled with scale 1 but empty; Append picks its real kind on the first
    // value because nCount is 0.
    Kind eKind = Kind::Scaled;
    double dbScale = 1.0;
    // Counts the stored values whichever vector holds them; the chunk is full at kChunkValues.
    int nCount = 0;
    std::vector<qint32> vecInt;
    std::vector<double> vecReal;
    std::vector<double> vecBlockMin;
    std::vector<double> vecBlockMax;

    // Append calls this only for integer kinds; any kind other than Scaled is encoded as
    // hundredths.
    bool Encode(double dbValue, qint32& nRaw) const
    {
        return eKind == Kind::Scaled ? EncodeScaled(dbValue, dbScale, nRaw)
                                     : EncodeCenti(dbValue, nRaw);
    }
};

namespace {
// The integer kinds a chunk tries, in order: the channel's coef, hundredths
// (file values), whole numbers (file values of 32-bit signals).
struct STU_INT_KIND
{
    ScopeChannelBuffer::Chunk::Kind eKind;
    double dbScale;
};
} // namespace

bool ScopeChannelBuffer::PickKind(Chunk& chunk, const std::vector<double>& vecValues) const
{
    // Tries the kinds in order and commits the first that gives back every value exactly; for
    // example, with coef 0.5 the values 1.5 and 2.0 become 3 and 4. On failure the chunk is left
    // unchanged and false is returned.
    const STU_INT_KIND aKinds[] = { { Chunk::Kind::Scaled, m_dbCoef }, { Chunk::Kind::Centi, 1.0 },
        { Chunk::Kind::Scaled, 1.0 } };
    std::vector<qint32> vecRaw(vecValues.size());
    for (const STU_INT_KIND& kind : aKinds) {
        // The coef kind is skipped when no finite coef is set.
        if (&kind == &aKinds[0] && !m_bHasCoef)
            continue;
        Chunk trial;
        trial.eKind = kind.eKind;
        trial.dbScale = kind.dbScale;
        size_t i = 0;
        // Stops at the first value this kind cannot give back; vecRaw is reused because each trial
        // rewrites it from index 0.
        while (i < vecValues.size() && trial.Encode(vecValues[i], vecRaw[i]))
            ++i;
        if (i == vecValues.size()) {
            chunk.eKind = kind.eKind;
            chunk.dbScale = kind.dbScale;
            chunk.vecInt = std::move(vecRaw);
            return true;
        }
    }
    return false;
}

double ScopeChannelBuffer::Decode(const Chunk& chunk, int i)
{
    // Real falls out of the switch and is read from vecReal.
    switch (chunk.eKind) {
    case Chunk::Kind::Scaled:
        return double(chunk.vecInt[size_t(i)]) * chunk.dbScale;
    case Chunk::Kind::Centi:
        return double(chunk.vecInt[size_t(i)]) / 100.0;
    case Chunk::Kind::Real:
        break;
    }
    return chunk.vecReal[size_t(i)];
}

void ScopeChannelBuffer::SetCoef(double dbCoef)
{
    // A NaN or infinite coef counts as none; chunks that already have a kind keep their dbScale.
    m_bHasCoef = std::isfinite(dbCoef);
    m_dbCoef = m_bHasCoef ? dbCoef : 1.0;
}

void ScopeChannelBuffer::ClearCoef()
{
    m_bHasCoef = false;
    m_dbCoef = 1.0;
}

void ScopeChannelBuffer::Clear(qint64 nFirstKey)
{
    // Drops only this buffer's references, so snapshots that share chunks keep them.
    m_vecChunks.clear();
    m_nHead = 0;
    m_nSize = 0;
    m_nFirstKey = nFirstKey;
}

ScopeChannelBuffer::Chunk& ScopeChannelBuffer::WritableTail()
{
    // A missing or full tail gets a new empty chunk; a full chunk is never written again, which is
    // what lets copies share it.
    if (m_vecChunks.empty() || m_vecChunks.back()->nCount == kChunkValues) {
        m_vecChunks.push_back(std::make_shared<Chunk>());
    } else if (m_vecChunks.back().use_count() > 1) {
        // A snapshot reads this chunk: append to a copy of our own.
        m_vecChunks.back() = std::make_shared<Chunk>(*m_vecChunks.back());
    }
    return *m_vecChunks.back();
}

void ScopeChannelBuffer::Append(double dbValue)
{
    Chunk& chunk = WritableTail();
    qint32 nRaw = 0;
    // A Real chunk takes any value and an integer chunk first tries its current kind; a new chunk
    // (nCount 0) always goes through PickKind, so its first value sets the kind.
    if (chunk.eKind == Chunk::Kind::Real || (chunk.nCount > 0 && chunk.Encode(dbValue, nRaw))) {
        // the common case: the chunk's kind holds the value
    } else {
        // A new chunk, or a value its integers cannot give back: another
        // integer kind that holds all of them, else doubles.
        std::vector<double> vecValues;
        vecValues.reserve(size_t(chunk.nCount) + 1);
        for (int i = 0; i < chunk.nCount; ++i)
            vecValues.push_back(Decode(chunk, i));
        vecValues.push_back(dbValue);
        // PickKind has encoded the new value too; it is popped here and pushed back below as nRaw,
        // so both branches share the same append path.
        if (PickKind(chunk, vecValues)) {
            nRaw = chunk.vecInt.back();
            chunk.vecInt.pop_back();
            chunk.vecInt.reserve(kChunkValues);
        } else {
            // The new value is popped and pushed below; once a chunk is Real it stays Real for the
            // rest of its values.
            vecValues.pop_back();
            chunk.vecReal = std::move(vecValues);
            chunk.vecReal.reserve(kChunkValues);
            // Assigning an empty vector also frees the integers' memory, which clear() would keep.
            chunk.vecInt = std::vector<qint32>();
            chunk.eKind = Chunk::Kind::Real;
        }
        // Reserved here because this branch runs for every new chunk.
        chunk.vecBlockMin.reserve(kChunkValues / kBlockValues);
        chunk.vecBlockMax.reserve(kChunkValues / kBlockValues);
    }
    if (chunk.eKind == Chunk::Kind::Real)
        chunk.vecReal.push_back(dbValue);
    else
        chunk.vecInt.push_back(nRaw);

    // A new block opens at each multiple of kBlockValues; for example, the 65th value (nCount 64)
    // opens block 1.
    if (chunk.nCount % kBlockValues == 0) {
        // A gap (NaN) takes no part in min and max.
        chunk.vecBlockMin.push_back(std::numeric_limits<double>::infinity());
        chunk.vecBlockMax.push_back(-std::numeric_limits<double>::infinity());
    }
    double& dbMin = chunk.vecBlockMin.back();
    double& dbMax = chunk.vecBlockMax.back();
    if (dbValue < dbMin)
        dbMin = dbValue;
    if (dbValue > dbMax)
        dbMax = dbValue;
    // The counters rise only after the store, so nCount above is still the new value's offset.
    ++chunk.nCount;
    ++m_nSize;
}

void ScopeChannelBuffer::AppendAt(qint64 nKey, double dbValue)
{
    // An empty buffer takes nKey as its first key, so no gaps come before the value.
    if (m_nSize == 0)
        Clear(nKey);
    const qint64 nNext = m_nFirstKey + m_nSize;
    // For example, with first key 100 and 3 values, nNext is 103; key 105 appends gaps at 103 and
    // 104 and then the value, while key 102 is dropped.
    if (nKey < nNext)
        return;
    for (qint64 k = nNext; k < nKey; ++k)
        Append(std::numeric_limits<double>::quiet_NaN());
    Append(dbValue);
}

void ScopeChannelBuffer::Append(const double* pValues, qint64 nCount)
{
    for (qint64 i = 0; i < nCount; ++i)
        Append(pValues[i]);
}

qint64 ScopeChannelBuffer::KeepLast(qint64 nKeep)
{
    // A negative count keeps nothing.
    nKeep = qMax<qint64>(0, nKeep);
    if (m_nSize <= nKeep)
        return 0;
    const qint64 nDrop = m_nSize - nKeep;
    // Dropping only moves m_nHead; memory is freed only when a whole chunk falls below the head.
    m_nHead += nDrop;
    m_nSize -= nDrop;
    m_nFirstKey += nDrop;
    qint64 nWhole = 0;
    // For example, head 70000 with a full first chunk of 65536 erases that chunk and leaves head
    // 4464; the size bound covers dropping everything, tail included.
    while (nWhole < qint64(m_vecChunks.size()) && m_nHead >= m_vecChunks[size_t(nWhole)]->nCount) {
        m_nHead -= m_vecChunks[size_t(nWhole)]->nCount;
        ++nWhole;
    }
    m_vecChunks.erase(m_vecChunks.begin(), m_vecChunks.begin() + nWhole);
    return nDrop;
}

double ScopeChannelBuffer::At(qint64 i) const
{
    // Requires 0 <= i < Size() and does not check it; the head offset makes index 0 the oldest
    // kept value even inside a partly dropped first chunk.
    const qint64 g = m_nHead + i;
    return Decode(*m_vecChunks[size_t(g >> kChunkShift)], int(g & kChunkMask));
}

std::pair<double, double> ScopeChannelBuffer::MinMax(qint64 nFrom, qint64 nTo) const
{
    double dbMin = std::numeric_limits<double>::infinity();
    double dbMax = -std::numeric_limits<double>::infinity();
    const auto take = [&](double dbValue) {
        if (dbValue < dbMin)
            dbMin = dbValue;
        if (dbValue > dbMax)
            dbMax = dbValue;
    };
    // nFrom is clamped to 0 and nTo to Size(); an empty or inverted range returns (+inf, -inf).
    qint64 g = m_nHead + qMax<qint64>(0, nFrom);
    const qint64 gEnd = m_nHead + qMin(nTo, m_nSize);
    while (g < gEnd) {
        const Chunk& chunk = *m_vecChunks[size_t(g >> kChunkShift)];
        // The global index of this chunk's first slot.
        const qint64 gChunk = g & ~kChunkMask;
        int nOff = int(g - gChunk);
        const int nEnd = int(qMin<qint64>(chunk.nCount, gEnd - gChunk));
        // Three passes per chunk: single values up to a block boundary, whole blocks by their
        // stored min and max, then the trailing partial block; for example, offsets 10 to 199 read
        // values 10–63, blocks 64 and 128, then values 192–199.
        for (; nOff < nEnd && nOff % kBlockValues != 0; ++nOff)
            take(Decode(chunk, nOff));
        for (; nOff + kBlockValues <= nEnd; nOff += kBlockValues) {
            take(chunk.vecBlockMin[size_t(nOff / kBlockValues)]);
            take(chunk.vecBlockMax[size_t(nOff / kBlockValues)]);
        }
        for (; nOff < nEnd; ++nOff)
            take(Decode(chunk, nOff));
        // Continues at the start of the next chunk, or ends once nEnd has reached gEnd.
        g = gChunk + nEnd;
    }
    return { dbMin, dbMax };
}

void ScopeChannelBuffer::Copy(qint64 nFrom, qint64 nCount, double* pOut) const
{
    // The range must lie within Size() and pOut must have room for nCount values; it walks chunk
    // by chunk the same way MinMax does.
    qint64 g = m_nHead + nFrom;
    const qint64 gEnd = g + nCount;
    while (g < gEnd) {
        const Chunk& chunk = *m_vecChunks[size_t(g >> kChunkShift)];
        const qint64 gChunk = g & ~kChunkMask;
        const int nEnd = int(qMin<qint64>(chunk.nCount, gEnd - gChunk));
        for (int nOff = int(g - gChunk); nOff < nEnd; ++nOff)
            *pOut++ = Decode(chunk, nOff);
        g = gChunk + nEnd;
    }
}

qint64 ScopeChannelBuffer::MemoryBytes() const
{
    // Counts capacities rather than sizes, so reserved but unused room is included.
    qint64 nBytes = qint64(m_vecChunks.capacity() * sizeof(std::shared_ptr<Chunk>));
    for (const auto& pChunk : m_vecChunks) {
        nBytes += qint64(sizeof(Chunk)) + qint64(pChunk->vecInt.capacity() * sizeof(qint32))
            + qint64(pChunk->vecReal.capacity() * sizeof(double))
            + qint64(
                (pChunk->vecBlockMin.capacity() + pChunk->vecBlockMax.capacity()) * sizeof(double));
    }
    return nBytes;
}

void ScopeColumnView(const ScopeChannelBuffer& buffer, double dbLower, double dbUpper, int nColumns,
    std::vector<double>& vecKeys, std::vector<double>& vecValues)
{
    // The outputs are cleared first, so every early return leaves them empty.
    vecKeys.clear();
    vecValues.clear();
    const qint64 nSize = buffer.Size();
    // The negated comparison also rejects a NaN bound.
    if (nSize == 0 || nColumns <= 0 || !(dbLower <= dbUpper))
        return;
    const qint64 nFirstKey = buffer.FirstKey();
    // One sample beyond each edge, so that the line runs out of the view.
    const auto index = [&](double dbKey) {
        // Clamping to [-1, nSize] keeps the cast in range for keys far outside the buffer.
        return qint64(qBound(-1.0, dbKey - double(nFirstKey), double(nSize)));
    };
    // For example, with first key 0, size 1000 and view [10.5, 20.2], index gives 10 and 21,
    // widened to i0 9 and i1 22.
    const qint64 i0 = qMax<qint64>(0, index(std::floor(dbLower)) - 1);
    const qint64 i1 = qMin(nSize - 1, index(std::ceil(dbUpper)) + 1);
    if (i1 < i0)
        return;
    const qint64 nCount = i1 - i0 + 1;
    // Every sample is sent when there are at most kExactPerColumn samples per column on average.
    if (nCount <= qint64(kExactPerColumn) * nColumns) {
        vecKeys.reserve(size_t(nCount));
        vecValues.reserve(size_t(nCount));
        for (qint64 i = i0; i <= i1; ++i) {
            vecKeys.push_back(double(nFirstKey + i));
            vecValues.push_back(buffer.At(i));
        }
        return;
    }
    // Ceiling division: 1000 samples over 300 columns gives a step of 4.
    const qint64 nStep = (nCount + nColumns - 1) / nColumns;
    vecKeys.reserve(size_t(nColumns + 2) * 4);
    vecValues.reserve(size_t(nColumns + 2) * 4);
    const auto put = [&](qint64 i, double dbValue) {
        vecKeys.push_back(double(nFirstKey + i));
        vecValues.push_back(dbValue);
    };
    // Column starts on multiples of nStep in key space.
    const qint64 nFirstCol = nFirstKey + i0;
    // Floor-divides the first key by nStep, negative keys included (-5 with step 4 gives -8), so
    // columns start on key multiples of nStep; back as an index, nStart may lie before i0.
    qint64 nStart
        = (nFirstCol >= 0 ? nFirstCol / nStep : -((-nFirstCol + nStep - 1) / nStep)) * nStep
        - nFirstKey;
    for (; nStart <= i1; nStart += nStep) {
        // Clips each column to [i0, i1], because the first column may start before i0.
        const qint64 a = qMax(nStart, i0);
        const qint64 b = qMin(nStart + nStep, i1 + 1);
        if (a >= b)
            continue;
        put(a, buffer.At(a));
        // Each column gives 1, 2 or 4 points; both extremes sit at the middle key, which lies
        // between a and b - 1, so keys stay ascending.
        if (b - a > 2) {
            const std::pair<double, double> minMax = buffer.MinMax(a, b);
            const qint64 nMid = a + (b - 1 - a) / 2;
            put(nMid, minMax.first);
            put(nMid, minMax.second);
        }
        if (b - a > 1)
            put(b - 1, buffer.At(b - 1));
    }
}
