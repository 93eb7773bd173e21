#ifndef SCOPEBUFFER_H
#define SCOPEBUFFER_H

// One channel of a recording, kept compact: values (the key of a value is its
// sample index, implicit) in chunks of kChunkValues. A chunk holds 32-bit
// integers that give back every value exactly with the chunk's scale (a drive
// sample is an integer times its channel's coef, a value of a plot data file
// has two decimals), or doubles where that fails; nothing is ever rounded.
// Each chunk keeps the min and max of every block of kBlockValues values, so
// that a min/max pass over a long range (the plot's pixel columns) reads few
// values. Full chunks are shared between copies: a copy is a cheap snapshot
// that another thread may read while the owner appends to its own.

#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

class ScopeChannelBuffer
{
public:
    static constexpr int kChunkValues = 1 << 16;
    static constexpr int kBlockValues = 64;

    // The values are expected to be integers times dbCoef (a drive channel's
    // scale factor); without a coef, values with two decimals are expected.
    // Either way every value is kept exactly; the coef only saves room.
    void SetCoef(double dbCoef);
    void ClearCoef();

    // Empties the buffer; the first value appended next has key nFirstKey.
    void Clear(qint64 nFirstKey = 0);

    void Append(double dbValue);
    void Append(const double* pValues, qint64 nCount);
    // Appends dbValue with key nKey: keys skipped since the last value are
    // kept as gaps (NaN), a key at or before the last one is ignored; into an
    // empty buffer it goes as the first key.
    void AppendAt(qint64 nKey, double dbValue);

    // Drops the oldest values so that at most nKeep remain; the keys of the
    // remaining values stay as they were. Returns how many were dropped.
    qint64 KeepLast(qint64 nKeep);

    qint64 Size() const { return m_nSize; }
    bool IsEmpty() const { return m_nSize == 0; }
    // Value i, counted from the oldest kept (0 <= i < Size()).
    double At(qint64 i) const;
    // Key of value i, and of the first value.
    qint64 KeyAt(qint64 i) const { return m_nFirstKey + i; }
    qint64 FirstKey() const { return m_nFirstKey; }

    // Smallest and largest of values [nFrom, nTo) (nFrom < nTo within range).
    std::pair<double, double> MinMax(qint64 nFrom, qint64 nTo) const;

    // Copies values [nFrom, nFrom + nCount) to pOut.
    void Copy(qint64 nFrom, qint64 nCount, double* pOut) const;

    // Bytes held for the values and their block summaries (chunks shared with
    // a snapshot count in both).
    qint64 MemoryBytes() const;

    struct Chunk;

private:
    Chunk& WritableTail();
    bool PickKind(Chunk& chunk, const std::vector<double>& vecValues) const;
    static double Decode(const Chunk& chunk, int i);

    std::vector<std::shared_ptr<Chunk>> m_vecChunks;
    qint64 m_nHead = 0; // values dropped from the first chunk
    qint64 m_nSize = 0;
    qint64 m_nFirstKey = 0;
    bool m_bHasCoef = false;
    double m_dbCoef = 1.0;
};

// A recording's columns as the plot draws them: for the keys [dbLower,
// dbUpper] (with the sample just outside on either side, so that the line
// leaves the view) either every sample, when there are at most
// kExactPerColumn per column, or per column of whole samples its first
// sample, its smallest and largest value and its last sample. Columns are
// aligned to multiples of their width in samples, so scrolling does not make
// the picture shimmer. Keys ascending.
constexpr int kExactPerColumn = 2;
void ScopeColumnView(const ScopeChannelBuffer& buffer, double dbLower, double dbUpper, int nColumns,
    std::vector<double>& vecKeys, std::vector<double>& vecValues);

#endif // SCOPEBUFFER_H
