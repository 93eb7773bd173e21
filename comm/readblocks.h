#ifndef READBLOCKS_H
#define READBLOCKS_H

#include <QByteArray>
#include <QList>
#include <QString>

// Reading many values with few requests: values whose registers follow each
// other are read as one block with one function-3 request, and the block's
// answer is cut back into the values, each with the bytes a read of that value
// alone would have given.

// The most registers one function-3 request may ask for.
constexpr int kMaxReadRegisters = 125;

// One value to read: its register address as a request carries it, and its width.
struct ReadItem
{
    QString strAddr;
    int nRegisters = 1;
};

// A request of a read plan: items nFirst to nFirst + nItems - 1 (in the order
// given), registers nRegisters from strAddr (the first item's address text).
struct ReadBlock
{
    int nFirst = 0;
    int nItems = 1;
    QString strAddr;
    int nRegisters = 1;

    bool IsBlock() const { return nItems > 1; }
};

// The register address an address text stands for, as a block counts it: a
// hexadecimal number of one to four digits (with or without "0x"). False for
// any other text; such an item is always read alone.
bool ReadAddress(const QString& strAddr, quint16& nAddr);

// Groups the items, in their order, into requests: an item joins the request
// before it when its first register directly follows that request's last and
// the request stays within nMaxRegisters; a value is never split across two
// requests. nMaxRegisters of 1 (or less) reads every item alone, with its own width.
QList<ReadBlock> PlanReadBlocks(const QList<ReadItem>& listItems, int nMaxRegisters);

// The same plan, with the requests fnSingly picks read one item at a time.
template <typename Pred>
QList<ReadBlock> PlanReadBlocks(const QList<ReadItem>& listItems, int nMaxRegisters, Pred fnSingly)
{
    QList<ReadBlock> listOut;
    for (const ReadBlock& block : PlanReadBlocks(listItems, nMaxRegisters)) {
        if (!block.IsBlock() || !fnSingly(block)) {
            listOut.append(block);
            continue;
        }
        for (int i = block.nFirst; i < block.nFirst + block.nItems; ++i)
            listOut.append(ReadBlock { i, 1, listItems.at(i).strAddr, listItems.at(i).nRegisters });
    }
    return listOut;
}

// Item nItem's register bytes in the register bytes of its block's answer
// (empty when the answer is too short to hold them).
QByteArray ReadItemBytes(const QList<ReadItem>& listItems, const ReadBlock& block, int nItem,
    const QByteArray& baRegisters);

#endif // READBLOCKS_H
