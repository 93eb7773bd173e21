/*
 * Checks PlanReadBlocks, which groups register items into read blocks, and ReadItemBytes, which
 * cuts one block's answer back into each item's bytes. Items and Run build item lists, the planner
 * turns them into blocks, and Describe flattens the blocks into the text that each data row
 * compares. The item-bytes test takes its block from the planner, so both functions must agree on
 * where each item sits inside a block.
 */
#include "readblocks.h"

#include <QtTest>

// Registered so the item list can be a QTest data column fetched by plan().
Q_DECLARE_METATYPE(QList<ReadItem>)

namespace {

// Items from "addr/width" words, e.g. "0100/1 0101/2".
QList<ReadItem> Items(const QString& strItems)
{
    QList<ReadItem> listItems;
    for (const QString& strWord : strItems.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = strWord.split('/');
        listItems.append(ReadItem { parts.at(0), parts.at(1).toInt() });
    }
    return listItems;
}

// nCount items of nWidth registers each, following each other from nStart.
QList<ReadItem> Run(int nStart, int nCount, int nWidth)
{
    QList<ReadItem> listItems;
    // Addresses are lower-case hex without padding: Run(0x2000, 2, 2) gives "2000" and "2002".
    for (int i = 0; i < nCount; ++i)
        listItems.append(ReadItem { QString::number(nStart + i * nWidth, 16), nWidth });
    return listItems;
}

// A plan as "first:items:registers" words.
QString Describe(const QList<ReadBlock>& listBlocks)
{
    QStringList words;
    // One block starting at item 0 with 5 items over 7 registers reads "0:5:7"; an empty plan
    // gives an empty string.
    for (const ReadBlock& block : listBlocks)
        words
            << QStringLiteral("%1:%2:%3").arg(block.nFirst).arg(block.nItems).arg(block.nRegisters);
    return words.join(' ');
}

} // namespace

// Grouping values into function-3 requests and cutting an answer back into them.
class TstReadBlocks : public QObject
{
    Q_OBJECT
private slots:
    void plan_data()
    {
        QTest::addColumn<QList<ReadItem>>("items");
        QTest::addColumn<int>("maxRegisters");
        QTest::addColumn<QString>("plan");

        // Widths 1+2+1+2+1 make 7 registers, and "0x0101" still counts as following 0100, so one
        // block holds all five.
        QTest::newRow("mixed 16/32-bit rows, one run")
            << Items("0100/1 0x0101/2 0103/1 0104/2 0106/1") << 125 << "0:5:7";
        QTest::newRow("gaps start a new block")
            << Items("0100/1 0101/1 0105/2 0107/1 0200/1") << 125 << "0:2:2 2:2:3 4:1:1";
        QTest::newRow("out of order starts a new block")
            << Items("0101/1 0100/1 0101/1") << 125 << "0:1:1 1:2:2";
        QTest::newRow("no run across the top of the address space")
            << Items("FFFF/1 0000/1 0001/1") << 125 << "0:1:1 1:2:2";
        QTest::newRow("an address that is no register number is read alone")
            << Items("0100/1 P0-01/1 0102/1 0103/1") << 125 << "0:1:1 1:1:1 2:2:2";
        QTest::newRow("exactly 125 registers are one request")
            << Run(0, 125, 1) << 125 << "0:125:125";
        QTest::newRow("the 126th register starts the next request")
            << Run(0, 126, 1) << 125 << "0:125:125 125:1:1";
        // Items 0..122 are registers 0..122 and the 32-bit item fills 123 and 124, so 124 items
        // make exactly 125 registers and register 125 starts anew.
        QTest::newRow("32-bit ending at register 125 stays in the block")
            << Run(0, 123, 1) + Run(123, 1, 2) + Run(125, 1, 1) << 125 << "0:124:125 124:1:1";
        // Here the 32-bit item would cover 124 and 125, one past the limit, so it moves whole into
        // the second block along with the item after it.
        QTest::newRow("32-bit at the edge is never split")
            << Run(0, 124, 1) + Run(124, 1, 2) + Run(126, 1, 1) << 125 << "0:124:124 124:2:3";
        // A limit of 125 over a width of 2 fits 62 items (124 registers); the other 8 items take
        // 16.
        QTest::newRow("32-bit rows only, odd limit")
            << Run(0x2000, 70, 2) << 125 << "0:62:124 62:8:16";
        QTest::newRow("limit 1 reads every row alone, with its width")
            << Items("0100/1 0101/2 0103/1 0104/2") << 1 << "0:1:1 1:1:2 2:1:1 3:1:2";
        QTest::newRow("limit 2 cannot join a 32-bit row to a 16-bit one")
            << Items("0100/1 0101/2 0103/1 0104/1") << 2 << "0:1:1 1:1:2 2:2:2";
        QTest::newRow("nothing to read") << QList<ReadItem>() << 125 << "";
    }
    void plan()
    {
        QFETCH(QList<ReadItem>, items);
        QFETCH(int, maxRegisters);
        QFETCH(QString, plan);
        const QList<ReadBlock> listBlocks = PlanReadBlocks(items, maxRegisters);
        QCOMPARE(Describe(listBlocks), plan);
        for (const ReadBlock& block : listBlocks) {
            QCOMPARE(block.strAddr, items.at(block.nFirst).strAddr);
            // The bound is at least 2 because a 32-bit item read alone takes 2 registers even when
            // the limit is 1, as in the limit-1 row.
            QVERIFY(block.nRegisters <= qMax(maxRegisters, 2));
        }
    }

    // A block the caller marks is read one item at a time; the others stay.
    void singlyPicked()
    {
        const QList<ReadItem> listItems = Items("0100/1 0101/2 0200/1 0201/1");
        // The predicate sees each planned block; the one starting at 0100 (items 0 and 1) is split
        // into single-item blocks that keep each item's width, while 0200/0201 stays one block.
        const QList<ReadBlock> listBlocks = PlanReadBlocks(
            listItems, 125, [](const ReadBlock& block) { return block.strAddr == "0100"; });
        QCOMPARE(Describe(listBlocks), QStringLiteral("0:1:1 1:1:2 2:2:2"));
        QCOMPARE(listBlocks.at(1).strAddr, QStringLiteral("0101"));
    }

    // Each item gets the bytes of its own registers; a short answer gives none.
    void itemBytes()
    {
        const QList<ReadItem> listItems = Items("0100/1 0101/2 0103/1");
        const ReadBlock block = PlanReadBlocks(listItems, 125).at(0);
        const QByteArray baAnswer = QByteArray::fromHex("1122 33445566 7788");
        // Each item takes two bytes per register at its own offset: item 0 gets bytes 0-1, item 1
        // bytes 2-5, item 2 bytes 6-7.
        QCOMPARE(ReadItemBytes(listItems, block, 0, baAnswer), QByteArray::fromHex("1122"));
        QCOMPARE(ReadItemBytes(listItems, block, 1, baAnswer), QByteArray::fromHex("33445566"));
        QCOMPARE(ReadItemBytes(listItems, block, 2, baAnswer), QByteArray::fromHex("7788"));
        // Seven bytes leave item 2 short, since it needs byte 7, and five bytes leave item 1 short
        // (bytes 2-5), so each yields an empty array rather than a partial value.
        QCOMPARE(ReadItemBytes(listItems, block, 2, baAnswer.left(7)), QByteArray());
        QCOMPARE(ReadItemBytes(listItems, block, 1, baAnswer.left(5)), QByteArray());
    }
};

QTEST_APPLESS_MAIN(TstReadBlocks)
#include "tst_readblocks.moc"
