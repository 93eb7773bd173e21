/*
 * Unit tests for the YMODEM sender engine and its block helpers, run without an event loop.
 * ScriptedYmodem subclasses the engine so that each TransmitStep reads queued receiver bytes from
 * baIn, writes into baOut, and asks OnTransferEvent for the header, each data block and the
 * outcome, logging every status in listEvents. Each test drives a ScriptedYmodem with Begin and
 * Step, one reply at a time. It compares the bytes written with frames built separately by
 * HeaderBlock, DataBlock and END_BLOCK. A step that finds no input counts as a silent step, which
 * the resend and time-out tests count on.
 */
#include "ymodem.h"
#include "ymodemblock.h"

#include <QtTest>

// The sender state machine driven one step at a time by scripted receiver bytes.

namespace {

// Single control bytes for building replies. EOT and CANCEL are byte arrays because tests compare
// them with a step's whole output; CANCEL is the five CAN bytes the engine writes when it gives
// up.
const char C = char(YMODEM_C);
const char ACK = char(YMODEM_ACK);
const char NAK = char(YMODEM_NAK);
const char CAN = char(YMODEM_CAN);
const QByteArray EOT(1, char(YMODEM_EOT));
const QByteArray CANCEL(5, char(YMODEM_CAN));

// Engine over an in-memory file; records every write and every outcome.
class ScriptedYmodem : public Ymodem
{
public:
    QByteArray baIn; // receiver bytes not yet read
    QByteArray baOut; // sender bytes written
    // Every status passed to OnTransferEvent, in order; tests clear it before the part they check.
    QList<Status> listEvents;
    QByteArray baName = "fw.bin";
    QByteArray baFile;
    // Read offset into baFile, reset when block 0 is built, so a new exchange after Abort reads
    // the file from its start.
    int nPos = 0;
    // When set, the Establishing event answers CodeCan, as a file that cannot be opened would.
    bool bRefuseOpen = false;

    // Feeds the receiver's bytes, runs one step, returns what the step wrote.
    QByteArray Step(const QByteArray& baReply = QByteArray())
    {
        // Replies queue up, so a byte this step leaves unread stays for the next one.
        baIn.append(baReply);
        // Clearing first makes the return value only this step's output; an empty result means the
        // step sent nothing.
        baOut.clear();
        TransmitStep();
        return baOut;
    }

    // From stage 0 to block 0 sent.
    QByteArray Begin()
    {
        // The first step finds no input and only waits; the receiver's C on the second step makes
        // the engine build and send block 0.
        Step();
        return Step(QByteArray(1, C));
    }

protected:
    uint32_t ReadLink(uint8_t* pBuff, uint32_t nSize) override
    {
        // Hands over at most what is queued. Returning 0 is how the engine sees silence, and
        // silent steps drive the resend and time-out counts.
        const int n = qMin(int(nSize), baIn.size());
        memcpy(pBuff, baIn.constData(), size_t(n));
        baIn.remove(0, n);
        return uint32_t(n);
    }
    uint32_t WriteLink(const uint8_t* pBuff, uint32_t nSize) override
    {
        // Every write is taken in full.
        baOut.append(reinterpret_cast<const char*>(pBuff), int(nSize));
        return nSize;
    }
    Code OnTransferEvent(Status status, uint8_t* pBuff, uint32_t* pLen) override
    {
        // Logged before answering, so refused requests and outcomes also appear in listEvents.
        listEvents << status;
        if (status == Establishing) {
            if (bRefuseOpen)
                return CodeCan;
            nPos = 0;
            // The return value is ignored; the names these tests use always fit.
            EncodeYmodemHeader(baName, baFile.size(), pBuff);
            *pLen = 128;
            return CodeAck;
        }
        if (status == Transferring) {
            // Once the file is used up the engine is told to send EOT. For an empty file this
            // happens on the first Transferring event, right after block 0 is acknowledged.
            if (nPos >= baFile.size())
                return CodeEot;
            // Block size from what is left. For example, 1025 bytes give 1024 first, then 1 left,
            // sent as a 128-byte block, while 129 left still takes a 1024-byte block.
            const int nBlock = baFile.size() - nPos <= 128 ? 128 : 1024;
            const QByteArray baPart = baFile.mid(nPos, nBlock);
            memcpy(pBuff, baPart.constData(), size_t(baPart.size()));
            // The engine gets nBlock as the length even when the part is shorter; the tests expect
            // zeros after the data.
            nPos += baPart.size();
            *pLen = uint32_t(nBlock);
            return CodeAck;
        }
        // Finished is acknowledged; every other status, such as Failed or Aborted, gets CodeCan.
        return status == Finished ? CodeAck : CodeCan;
    }
};

// Position-dependent test data. i*7 repeats every 256 bytes and the added i/251 shifts it, so
// blocks at different offsets differ: byte 251 is (1757 + 1) & 0xFF = 222, not 221.
QByteArray Pattern(int nSize)
{
    QByteArray ba(nSize, '\0');
    for (int i = 0; i < nSize; ++i)
        ba[i] = char((i * 7 + i / 251) & 0xFF);
    return ba;
}

// Block 0 written out by hand: name, NUL, size digits, NUL, zeros to 128.
QByteArray HeaderBlock(const QByteArray& baName, qint64 nSize)
{
    // For fw.bin and 512 bytes this is 6 + 1 + 3 + 1 = 11 bytes, followed by 117 zeros.
    QByteArray baData = baName + '\0' + QByteArray::number(nSize) + '\0';
    baData.append(QByteArray(128 - baData.size(), '\0'));
    return BuildYmodemBlock(0, baData);
}

// Pads with zeros to the given size so BuildYmodemBlock frames it as SOH or STX. A one-byte tail
// given 128 becomes a 133-byte frame.
QByteArray DataBlock(int nNumber, const QByteArray& baData, int nBlockSize)
{
    return BuildYmodemBlock(quint8(nNumber), baData + QByteArray(nBlockSize - baData.size(), '\0'));
}

// The empty header that closes a batch; ParseYmodemHeader reads it as valid with an empty name.
const QByteArray END_BLOCK = BuildYmodemBlock(0, QByteArray(128, '\0'));

} // namespace

using Packets = QList<QByteArray>;

class TstYmodem : public QObject
{
    Q_OBJECT
private slots:
    void crc16Xmodem()
    {
        // A reference value for the nine digits, and all-zero input, which leaves the CRC at zero.
        QCOMPARE(Crc16Xmodem(QByteArray("123456789")), quint16(0x31C3));
        QCOMPARE(Crc16Xmodem(QByteArray(128, '\0')), quint16(0x0000));
    }

    void blockLayout()
    {
        // "abc" is framed as a 128-byte SOH block: 3 header bytes, 128 data bytes and 2 CRC bytes
        // make 133, and 0xfc is the complement of block number 3.
        const QByteArray baShort = BuildYmodemBlock(3, QByteArray("abc"));
        QCOMPARE(baShort.size(), 133);
        QCOMPARE(baShort.left(3), QByteArray::fromHex("0103fc"));
        const quint16 nCrc = Crc16Xmodem(baShort.mid(3, 128));
        QCOMPARE(quint8(baShort[131]), quint8(nCrc >> 8)); // high byte first
        QCOMPARE(quint8(baShort[132]), quint8(nCrc & 0xFF));
        QVERIFY(CheckYmodemBlock(baShort));
        QByteArray baBad = baShort;
        // A changed data byte must fail the CRC check.
        baBad[50] = 'x';
        QVERIFY(!CheckYmodemBlock(baBad));

        // 129 bytes no longer fit in 128, so the block is STX with 1024 data bytes, 1029 in all;
        // number 255 has complement 0x00.
        const QByteArray baLong = BuildYmodemBlock(255, QByteArray(129, 'z'));
        QCOMPARE(baLong.size(), 1029);
        QCOMPARE(baLong.left(3), QByteArray::fromHex("02ff00"));
        QVERIFY(CheckYmodemBlock(baLong));
    }

    void headerFits_data()
    {
        QTest::addColumn<int>("nameLength");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("fits");
        // Rows at the limit: name, NUL, size digits and NUL together may take at most 128 bytes.
        QTest::newRow("125 + 1 digit = 128") << 125 << qint64(5) << true;
        QTest::newRow("126 + 1 digit = 129") << 126 << qint64(5) << false;
        QTest::newRow("120 + 6 digits = 128") << 120 << qint64(300000) << true;
        QTest::newRow("121 + 6 digits = 129") << 121 << qint64(300000) << false;
    }
    void headerFits()
    {
        QFETCH(int, nameLength);
        QFETCH(qint64, size);
        QFETCH(bool, fits);
        quint8 data[128];
        // Filled with 0x55 so a refused encode can be seen to have left the buffer alone, at least
        // its first byte.
        memset(data, 0x55, sizeof data);
        const QByteArray baName(nameLength, 'n');
        QCOMPARE(EncodeYmodemHeader(baName, size, data), fits);
        if (!fits) {
            QCOMPARE(data[0], quint8(0x55)); // untouched
            return;
        }
        QByteArray baParsedName;
        qint64 nParsedSize = -1;
        // Headers that fit must come back unchanged through ParseYmodemHeader.
        QVERIFY(ParseYmodemHeader(
            QByteArray(reinterpret_cast<char*>(data), 128), baParsedName, nParsedSize));
        QCOMPARE(baParsedName, baName);
        QCOMPARE(nParsedSize, size);
    }

    void parseHeaderOfOtherSenders()
    {
        QByteArray baName;
        qint64 nSize = -1;
        // Fields after the size, separated by spaces, are skipped; only the digits before the
        // first space form the size. The explicit length 31 keeps the embedded NULs.
        QVERIFY(ParseYmodemHeader(QByteArray("fw.bin\0"
                                             "1000 14620113754 100644\0",
                                      31),
            baName, nSize));
        QCOMPARE(baName, QByteArray("fw.bin"));
        QCOMPARE(nSize, qint64(1000));
        QVERIFY(ParseYmodemHeader(QByteArray(128, '\0'), baName, nSize)); // end of batch
        QVERIFY(baName.isEmpty());
        // A size field that is not a number makes the whole header invalid.
        QVERIFY(!ParseYmodemHeader(QByteArray("fw.bin\0zz\0", 10), baName, nSize));
    }

    void blockZeroForFwBin()
    {
        ScriptedYmodem y;
        y.baFile = Pattern(512);
        // Block 0 is SOH with number 0 and complement 0xff.
        const QByteArray baBlock = y.Begin();
        QCOMPARE(baBlock.size(), 133);
        QCOMPARE(baBlock.left(3), QByteArray::fromHex("0100ff"));
        QByteArray baData("fw.bin\0"
                          "512\0",
            11);
        baData.append(QByteArray(128 - 11, '\0'));
        QCOMPARE(baBlock.mid(3, 128), baData);
        const quint16 nCrc = Crc16Xmodem(baData);
        QCOMPARE(baBlock.right(2), QByteArray().append(char(nCrc >> 8)).append(char(nCrc & 0xFF)));
        // Only Establishing so far: the header is requested when the first C arrives, and nothing
        // else yet.
        QCOMPARE(y.listEvents, QList<Ymodem::Status>() << Ymodem::Establishing);
    }

    // A well-behaved receiver: C, ACK C, ACK per block, NAK then ACK on EOT, C, ACK.
    void wholeExchange_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<Packets>("dataBlocks");
        // One pattern shared by all rows, so each row's data is a prefix of the same bytes the
        // test body sends.
        const QByteArray ba = Pattern(1153);
        // Sizes sit around the 128-byte rule of OnTransferEvent: 128 and 1152 end with a full SOH
        // block, while 129 and 1153, one byte over, need STX.
        QTest::newRow("1000 bytes: one STX block, 24 zeros")
            << 1000 << Packets { DataBlock(1, ba.left(1000), 1024) };
        QTest::newRow("1025 bytes: STX, then SOH with one byte")
            << 1025
            << Packets { DataBlock(1, ba.left(1024), 1024), DataBlock(2, ba.mid(1024, 1), 128) };
        QTest::newRow("128 bytes: one SOH block")
            << 128 << Packets { DataBlock(1, ba.left(128), 128) };
        QTest::newRow("1152 bytes: STX, full SOH")
            << 1152
            << Packets { DataBlock(1, ba.left(1024), 1024), DataBlock(2, ba.mid(1024, 128), 128) };
        QTest::newRow("129 bytes: one STX block")
            << 129 << Packets { DataBlock(1, ba.left(129), 1024) };
        QTest::newRow("1153 bytes: two STX blocks")
            << 1153
            << Packets { DataBlock(1, ba.left(1024), 1024), DataBlock(2, ba.mid(1024), 1024) };
    }
    void wholeExchange()
    {
        QFETCH(int, size);
        QFETCH(Packets, dataBlocks);
        ScriptedYmodem y;
        y.baFile = Pattern(1153).left(size);

        QCOMPARE(y.Begin(), HeaderBlock("fw.bin", size));
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray()); // block 1 waits for the C
        // The receiver's C after its ACK is what releases block 1.
        QCOMPARE(y.Step(QByteArray(1, C)), dataBlocks[0]);
        for (int i = 1; i < dataBlocks.size(); ++i)
            QCOMPARE(y.Step(QByteArray(1, ACK)), dataBlocks[i]);
        // Each data block is requested by one Transferring event, plus one more that returns
        // CodeEot, hence dataBlocks.size() + 1 below.
        QCOMPARE(y.Step(QByteArray(1, ACK)), EOT);
        // The NAK of the first EOT is answered with the EOT again.
        QCOMPARE(y.Step(QByteArray(1, NAK)), EOT);
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray()); // ignored
        // The following C gets the all-zero end block.
        QCOMPARE(y.Step(QByteArray(1, C)), END_BLOCK);
        // The ACK of the end block completes the batch: Finished is reported and the stage returns
        // to 0.
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray());
        QCOMPARE(y.listEvents.last(), Ymodem::Finished);
        QCOMPARE(y.listEvents.count(Ymodem::Transferring), dataBlocks.size() + 1);
        QCOMPARE(y.Stage(), 0);
    }

    void emptyFileAnswersAckWithEot()
    {
        ScriptedYmodem y;
        QCOMPARE(y.Begin(), HeaderBlock("fw.bin", 0));
        QCOMPARE(y.Step(QByteArray(1, ACK)), EOT); // no C awaited
        // The receiver's C that follows its ACK does not get a second EOT.
        QCOMPARE(y.Step(QByteArray(1, C)), QByteArray());
        // Stage 4 is where the engine waits after EOT; a later NAK still gets the EOT again.
        QCOMPARE(y.Stage(), 4);
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray()); // its ACK of the EOT
        QCOMPARE(y.Step(QByteArray(1, NAK)), EOT);
        QCOMPARE(y.Step(QByteArray(1, C)), END_BLOCK);
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray());
        QCOMPARE(y.listEvents,
            QList<Ymodem::Status>()
                << Ymodem::Establishing << Ymodem::Transferring << Ymodem::Finished);
    }

    void repeatedCBeforeAckResendsBlockZero()
    {
        ScriptedYmodem y;
        y.baFile = Pattern(300);
        const QByteArray baHeader = y.Begin();
        // Before the ACK, a repeated C is answered with block 0 again.
        QCOMPARE(y.Step(QByteArray(1, C)), baHeader);
        QCOMPARE(y.Stage(), 2);
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray());
        // 300 bytes take one STX block padded with zeros.
        QCOMPARE(y.Step(QByteArray(1, C)), DataBlock(1, y.baFile.left(300), 1024));
        QCOMPARE(y.listEvents.count(Ymodem::Establishing), 1); // the file is read once
    }

    void duplicateAckOfBlockZeroKeepsBlockOne()
    {
        ScriptedYmodem y;
        y.baFile = Pattern(2048);
        y.Begin();
        y.Step(QByteArray(1, ACK));
        // The second ACK neither sends nor advances; block 1 still waits for the C.
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray());
        QCOMPARE(y.Step(QByteArray(1, C)), DataBlock(1, y.baFile.left(1024), 1024));
        // Block 2 holding the second half shows that no block was skipped.
        QCOMPARE(y.Step(QByteArray(1, ACK)), DataBlock(2, y.baFile.mid(1024), 1024));
    }

    void nakResendsSameBytes()
    {
        ScriptedYmodem y;
        y.baFile = Pattern(3000);
        const QByteArray baHeader = y.Begin();
        // Block 0 is resent on NAK.
        QCOMPARE(y.Step(QByteArray(1, NAK)), baHeader);
        y.Step(QByteArray(1, ACK));
        y.Step(QByteArray(1, C));
        const QByteArray baBlock2 = y.Step(QByteArray(1, ACK));
        QCOMPARE(baBlock2, DataBlock(2, y.baFile.mid(1024, 1024), 1024));
        // Repeated NAKs resend the same frame. Block 3 below still starts at 2048, so the resends
        // did not ask OnTransferEvent for new data.
        QCOMPARE(y.Step(QByteArray(1, NAK)), baBlock2);
        QCOMPARE(y.Step(QByteArray(1, NAK)), baBlock2);
        QCOMPARE(y.Step(QByteArray(1, ACK)), DataBlock(3, y.baFile.mid(2048), 1024));
        y.Step(QByteArray(1, ACK));
        // Here the receiver NAKs the EOT and then sends C without acknowledging it; the end block
        // still goes out.
        QCOMPARE(y.Step(QByteArray(1, NAK)), EOT);
        QCOMPARE(y.Step(QByteArray(1, C)), END_BLOCK);
        // NAK and C both resend the end block until its ACK arrives.
        QCOMPARE(y.Step(QByteArray(1, NAK)), END_BLOCK);
        QCOMPARE(y.Step(QByteArray(1, C)), END_BLOCK);
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray());
        QCOMPARE(y.listEvents.last(), Ymodem::Finished);
    }

    void blockNumbersWrapAfter255()
    {
        ScriptedYmodem y;
        // 257 full STX blocks plus one byte in an SOH block make 258 blocks. The repeated pattern
        // holds 307,200 bytes, enough for the 263,169 taken.
        y.baFile = Pattern(300 * 128).repeated(8).left(257 * 1024 + 1);
        y.Begin();
        y.Step(QByteArray(1, ACK));
        QByteArray baBlock = y.Step(QByteArray(1, C));
        // Block 1's number is recorded without the complement check; the loop checks every later
        // block.
        QList<int> listNumbers { quint8(baBlock[1]) };
        for (;;) {
            baBlock = y.Step(QByteArray(1, ACK));
            if (baBlock == EOT)
                break;
            QCOMPARE(quint8(baBlock[2]), quint8(0xFF - quint8(baBlock[1])));
            listNumbers << quint8(baBlock[1]);
        }
        QCOMPARE(listNumbers.size(), 258);
        // Numbers start at 1, so the 255th block carries 255, the next wraps to 0, and counting
        // goes on modulo 256.
        QCOMPARE(listNumbers[254], 255);
        QCOMPARE(listNumbers[255], 0); // the 256th block
        QCOMPARE(listNumbers[256], 1);
        QCOMPARE(listNumbers[257], 2);
    }

    // Silence from the receiver at each point of the exchange.
    void silence_data()
    {
        QTest::addColumn<QByteArray>("script"); // replies that lead to the silent point
        QTest::addColumn<QByteArray>("resent"); // what goes out every 500 steps
        QTest::addColumn<int>("outcome");
        // Without a C nothing was sent, so nothing is resent and the outcome is a time-out rather
        // than a failure.
        QTest::newRow("no C at all") << QByteArray() << QByteArray() << int(Ymodem::TimedOut);
        QTest::newRow("after block 0")
            << QByteArray(1, C) << HeaderBlock("fw.bin", 2000) << int(Ymodem::Failed);
        // For 2000 bytes: C gets the header, ACK waits, C gets block 1; silence then repeats block
        // 1.
        QTest::newRow("after block 1")
            << (QByteArray(1, C) + ACK + C) << DataBlock(1, Pattern(2000).left(1024), 1024)
            << int(Ymodem::Failed);
        // The second ACK acknowledges block 2, the last one, and is answered with EOT.
        QTest::newRow("after EOT")
            << (QByteArray(1, C) + ACK + C + ACK + ACK) << EOT << int(Ymodem::Failed);
        // The EOT was never acknowledged, so the file may not have arrived.
        QTest::newRow("after the end block, EOT not acknowledged")
            << (QByteArray(1, C) + ACK + C + ACK + ACK + NAK + C) << END_BLOCK
            << int(Ymodem::Failed);
    }
    void silence()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, resent);
        QFETCH(int, outcome);
        ScriptedYmodem y;
        y.baFile = Pattern(2000);
        // A first step with no input, as in Begin.
        y.Step();
        for (char c : script)
            y.Step(QByteArray(1, c));
        // Events from the script are dropped so only the outcome is checked.
        y.listEvents.clear();

        int nResends = 0;
        // Steps 1 to 2999 resend at 500, 1000, 1500, 2000 and 2500, five in all when something was
        // sent.
        for (int i = 1; i < 3000; ++i) {
            const QByteArray baOut = y.Step();
            if (baOut.isEmpty())
                continue;
            QCOMPARE(baOut, resent);
            QCOMPARE(i % 500, 0); // every 5 s at 10 ms a step
            ++nResends;
        }
        QCOMPARE(nResends, resent.isEmpty() ? 0 : 5);
        QVERIFY(y.listEvents.isEmpty());
        QCOMPARE(y.Step(), CANCEL); // the 3000th silent step: 30 s
        QCOMPARE(y.listEvents, QList<Ymodem::Status>() << Ymodem::Status(outcome));
        QCOMPARE(y.Stage(), 0);
        // The cause tells silence apart from rejection and from a receiver cancel.
        QCOMPARE(y.EndCause(), Ymodem::CauseSilence);
    }

    // Once the receiver has acknowledged the EOT the file is delivered: an end
    // block left unanswered is resent once, then the batch ends as finished.
    void deliveredFileWithoutFinalAck_data()
    {
        QTest::addColumn<QByteArray>("tail"); // receiver bytes after the end block went out
        QTest::addColumn<int>("resendStep"); // silent step that resends the end block, 0: none
        QTest::addColumn<int>("finishStep"); // silent step that ends the batch, 0: none
        QTest::addColumn<int>("outcome");
        QTest::newRow("silence") << QByteArray() << 500 << 1000 << int(Ymodem::Finished);
        QTest::newRow("NAK, then silence")
            << QByteArray(1, NAK) << 0 << 500 << int(Ymodem::Finished);
        QTest::newRow("C, then silence") << QByteArray(1, C) << 0 << 500 << int(Ymodem::Finished);
        QTest::newRow("ACK after the resend") << QByteArray() << 500 << 0 << int(Ymodem::Finished);
        QTest::newRow("cancel after the resend")
            << QByteArray() << 500 << 0 << int(Ymodem::Aborted);
    }
    void deliveredFileWithoutFinalAck()
    {
        QFETCH(QByteArray, tail);
        QFETCH(int, resendStep);
        QFETCH(int, finishStep);
        QFETCH(int, outcome);
        ScriptedYmodem y;
        y.baFile = Pattern(2000);
        y.Step();
        // For 2000 bytes: header, block 1, block 2, EOT, then EOT again on the NAK.
        for (char c : QByteArray(1, C) + ACK + C + ACK + ACK + NAK)
            y.Step(QByteArray(1, c));
        QCOMPARE(y.Step(QByteArray(1, ACK)), QByteArray()); // the EOT's ACK
        QCOMPARE(y.Step(QByteArray(1, C)), END_BLOCK);
        for (char c : tail)
            QCOMPARE(y.Step(QByteArray(1, c)), END_BLOCK);
        y.listEvents.clear();

        // Runs up to the finish, or only up to the resend when a reply is to follow it.
        const int nLast = finishStep > 0 ? finishStep : resendStep;
        for (int i = 1; i <= nLast; ++i) {
            const QByteArray baOut = y.Step();
            if (i == resendStep) {
                QCOMPARE(baOut, END_BLOCK);
            } else if (i == finishStep) {
                QCOMPARE(baOut, QByteArray()); // no CAN: the receiver has the file
                QCOMPARE(y.listEvents, QList<Ymodem::Status>() << Ymodem::Finished);
                QCOMPARE(y.EndCause(), Ymodem::CauseNone);
            } else {
                QCOMPARE(baOut, QByteArray());
                QVERIFY(y.listEvents.isEmpty());
            }
        }
        if (finishStep == 0) {
            // After the silent resend, an ACK gives Finished and a CAN gives Aborted; neither
            // writes anything.
            QCOMPARE(y.Step(QByteArray(1, outcome == Ymodem::Finished ? ACK : CAN)), QByteArray());
            QCOMPARE(y.listEvents, QList<Ymodem::Status>() << Ymodem::Status(outcome));
        }
        QCOMPARE(y.Stage(), 0);
    }

    void errorLimit_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<char>("reject");
        // Each row leaves a frame outstanding and then repeats one rejecting reply.
        QTest::newRow("NAK of block 0") << QByteArray(1, C) << NAK;
        QTest::newRow("NAK of a data block") << (QByteArray(1, C) + ACK + C) << NAK;
        QTest::newRow("NAK of the end block")
            << (QByteArray(1, C) + ACK + C + ACK + ACK + NAK + C) << NAK;
        // A C while the end block is outstanding counts as a rejection, just like a NAK.
        QTest::newRow("C for the end block")
            << (QByteArray(1, C) + ACK + C + ACK + ACK + NAK + C) << C;
    }
    void errorLimit()
    {
        QFETCH(QByteArray, script);
        QFETCH(char, reject);
        ScriptedYmodem y;
        y.baFile = Pattern(2000);
        y.Step();
        QByteArray baLast;
        for (char c : script)
            baLast = y.Step(QByteArray(1, c));
        y.listEvents.clear();
        // 999 rejections each resend the last frame; the 1000th ends the exchange with CANCEL and
        // Failed.
        for (int i = 0; i < 999; ++i)
            QCOMPARE(y.Step(QByteArray(1, reject)), baLast);
        QVERIFY(y.listEvents.isEmpty());
        QCOMPARE(y.Step(QByteArray(1, reject)), CANCEL);
        QCOMPARE(y.listEvents, QList<Ymodem::Status>() << Ymodem::Failed);
        QCOMPARE(y.Stage(), 0);
        QCOMPARE(y.EndCause(), Ymodem::CauseRejected);
    }

    void eotIsRepeatedWithoutLimit()
    {
        ScriptedYmodem y;
        y.baFile = Pattern(10);
        y.Begin();
        y.Step(QByteArray(1, ACK));
        y.Step(QByteArray(1, C));
        QCOMPARE(y.Step(QByteArray(1, ACK)), EOT);
        // 1200 NAKs go past the 1000 rejections of errorLimit, yet EOT keeps going out and the
        // stage stays 4.
        for (int i = 0; i < 1200; ++i)
            QCOMPARE(y.Step(QByteArray(1, NAK)), EOT);
        QCOMPARE(y.Stage(), 4);
    }

    void receiverAborts_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<char>("abort");
        // Besides CAN, the letters A and a also end the exchange; a single CAN byte is enough.
        const QList<char> listCodes { CAN, 'A', 'a' };
        const QList<QPair<const char*, QByteArray>> listPoints {
            { "waiting for C", QByteArray() },
            { "header sent", QByteArray(1, C) },
            { "block 1 prepared", QByteArray(1, C) + ACK },
            { "sending data", QByteArray(1, C) + ACK + C },
            { "ending the file", QByteArray(1, C) + ACK + C + ACK + ACK },
            { "ending the batch", QByteArray(1, C) + ACK + C + ACK + ACK + NAK + C },
        };
        for (const auto& point : listPoints)
            for (char code : listCodes)
                QTest::addRow("%s, %c", point.first, code == CAN ? 'X' : code)
                    << point.second << code;
    }
    void receiverAborts()
    {
        QFETCH(QByteArray, script);
        QFETCH(char, abort);
        ScriptedYmodem y;
        y.baFile = Pattern(2000);
        y.Step();
        for (char c : script)
            y.Step(QByteArray(1, c));
        y.listEvents.clear();
        QCOMPARE(y.Step(QByteArray(1, abort)), QByteArray()); // nothing more is sent
        QCOMPARE(y.listEvents, QList<Ymodem::Status>() << Ymodem::Aborted);
        QCOMPARE(y.Stage(), 0);
        QCOMPARE(y.EndCause(), Ymodem::CauseReceiverCancel);
    }

    void userAbortSendsFiveCan()
    {
        ScriptedYmodem y;
        y.baFile = Pattern(5000);
        y.Begin();
        y.Step(QByteArray(1, ACK));
        y.Step(QByteArray(1, C));
        // Abort writes outside Step, so baOut is cleared by hand to hold only its bytes.
        y.baOut.clear();
        y.Abort();
        QCOMPARE(y.baOut, CANCEL);
        QCOMPARE(y.Stage(), 0);
        QVERIFY(!y.listEvents.contains(Ymodem::Aborted)); // the caller reports it
        // The next start runs a fresh exchange.
        QCOMPARE(y.Begin(), HeaderBlock("fw.bin", 5000));
    }

    void refusedFileCancels()
    {
        ScriptedYmodem y;
        y.bRefuseOpen = true;
        // A refused file is answered with five CAN right after the C, and the stage returns to 0.
        QCOMPARE(y.Begin(), CANCEL);
        QCOMPARE(y.Stage(), 0);
    }

    // A packet from the receiver is read whole, over several steps if need be,
    // and its bytes are never taken as control bytes.
    void incomingPacketIsSwallowed()
    {
        ScriptedYmodem y;
        y.baFile = Pattern(3000);
        y.Begin();
        y.Step(QByteArray(1, ACK));
        y.Step(QByteArray(1, C));
        // SOH followed by 132 CAN bytes: the 133 bytes of an SOH frame, filled with bytes that
        // would cancel if read one at a time.
        const QByteArray baPacket = char(YMODEM_SOH) + QByteArray(132, CAN);
        QCOMPARE(y.Step(baPacket.left(40)), QByteArray());
        // The rest arrives in the next step, and it too is swallowed as part of the packet.
        QCOMPARE(y.Step(baPacket.mid(40)), QByteArray());
        QCOMPARE(y.Stage(), 3);
        QVERIFY(y.listEvents.count(Ymodem::Aborted) == 0);
        // The ACK after the packet still advances from block 1 to block 2.
        QCOMPARE(y.Step(QByteArray(1, ACK)), DataBlock(2, y.baFile.mid(1024, 1024), 1024));
    }
};

// No application object: the engine runs only inside Step, with no timers or event loop.
QTEST_APPLESS_MAIN(TstYmodem)
#include "tst_ymodem.moc"
