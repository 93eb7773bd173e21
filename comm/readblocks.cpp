/*
 * Plans grouped register reads and splits their answers: PlanReadBlocks uses ReadAddress to chain
 * items whose registers follow on, and ReadItemBytes finds one item's bytes in the answer to the
 * block it was planned into.
 */
#include "readblocks.h"

bool ReadAddress(const QString& strAddr, quint16& nAddr)
{
    QString strText = strAddr.trimmed();
    if (strText.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        strText.remove(0, 2);
    if (strText.isEmpty() || strText.size() > 4)
        return false;
    bool bOk = false;
    const uint nValue = strText.toUInt(&bOk, 16);
    if (!bOk)
        return false;
    nAddr = quint16(nValue);
    return true;
}

QList<ReadBlock> PlanReadBlocks(const QList<ReadItem>& listItems, int nMaxRegisters)
{
    QList<ReadBlock> listBlocks;
    // The register after the open block's last (-1: the last item cannot be followed).
    int nNext = -1;
    for (int i = 0; i < listItems.size(); ++i) {
        const ReadItem& item = listItems.at(i);
        quint16 nAddr = 0;
        // A bad address text or a width below 1 never joins a block and, through nNext = -1, lets
        // nothing join it either.
        const bool bNumbered = ReadAddress(item.strAddr, nAddr) && item.nRegisters > 0;
        // Example: 0x10 (2 registers) then 0x12 (1) make one 3-register block; 0x20 after them
        // starts another.
        if (bNumbered && int(nAddr) == nNext && !listBlocks.isEmpty()
            && listBlocks.last().nRegisters + item.nRegisters <= nMaxRegisters) {
            ReadBlock& block = listBlocks.last();
            ++block.nItems;
            block.nRegisters += item.nRegisters;
        } else {
            listBlocks.append(ReadBlock { i, 1, item.strAddr, item.nRegisters });
        }
        nNext = bNumbered ? int(nAddr) + item.nRegisters : -1;
    }
    return listBlocks;
}

QByteArray ReadItemBytes(const QList<ReadItem>& listItems, const ReadBlock& block, int nItem,
    const QByteArray& baRegisters)
{
    int nOffset = 0;
    // nItem must lie in the block; widths 2 and 1 put the second item at byte 4, 2 bytes long.
    for (int i = block.nFirst; i < nItem; ++i)
        nOffset += 2 * listItems.at(i).nRegisters;
    const int nBytes = 2 * listItems.at(nItem).nRegisters;
    if (nOffset + nBytes > baRegisters.size())
        return QByteArray();
    return baRegisters.mid(nOffset, nBytes);
}
