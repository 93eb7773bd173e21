/*
 * Integration tests for YmodemFileTransmit, which drives the YMODEM exchange on its own timers
 * over a serial port, a local socket or a QIODevice handed to it. Each test sets a file, a port
 * name or device, and optional time and error limits, then calls Start and plays the receiver. The
 * receiver is either scripted bytes on a PtyPair or LocalSocketPair, read back with helpers that
 * spin the event loop so the sender's timers fire, or a real rb. QSignalSpy collects statuses and
 * progress, and Statuses and Progress turn them into plain lists. RbReceiver runs rb behind socat,
 * and EndAckEater relays between two pseudo-terminals in a thread while dropping rb's final
 * answer.
 */
#include "ptypair.h"
#include "ymodemblock.h"
#include "ymodemfiletransmit.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

// The file sender over a serial port: scripted exchanges on a pseudo-terminal,
// and whole transfers to lrzsz's rb, a receiver we did not write. Over other
// devices: a local socket with a scripted receiver, and rb's own pipes.

namespace {

// The same control bytes as in the engine tests, held as byte arrays so they can be joined into
// replies and compared with reads.
const QByteArray C(1, char(YMODEM_C));
const QByteArray ACK(1, char(YMODEM_ACK));
const QByteArray NAK(1, char(YMODEM_NAK));
const QByteArray EOT(1, char(YMODEM_EOT));
const QByteArray CANCEL(5, char(YMODEM_CAN));

// Same idea as the engine test's pattern with other constants, so the data differs from block to
// block.
QByteArray Pattern(int nSize)
{
    QByteArray ba(nSize, '\0');
    for (int i = 0; i < nSize; ++i)
        ba[i] = char((i * 31 + i / 257) & 0xFF);
    return ba;
}

QString WriteFile(const QString& strPath, const QByteArray& baData)
{
    QFile file(strPath);
    // Returns an empty string on failure; callers check isEmpty before using the result as a file
    // name.
    if (!file.open(QIODevice::WriteOnly) || file.write(baData) != baData.size())
        return QString();
    return strPath;
}

// Reads the master end while the event loop keeps the sender's timers running.
QByteArray ReadWithLoop(PtyPair& pty, int nBytes, int nWaitMs = 2000)
{
    QByteArray baOut;
    QElapsedTimer timer;
    timer.start();
    // Stops at nBytes or after nWaitMs. The result can be shorter, and the comparison that follows
    // then shows what did arrive.
    while (baOut.size() < nBytes && timer.elapsed() < nWaitMs) {
        QTest::qWait(5);
        baOut.append(pty.Read(0));
    }
    return baOut;
}

// Zero padding to an explicit size, as in the engine tests, so one tail byte with size 128 becomes
// a 133-byte SOH frame.
QByteArray Block(int nNumber, const QByteArray& baData, int nBlockSize)
{
    return BuildYmodemBlock(quint8(nNumber), baData + QByteArray(nBlockSize - baData.size(), '\0'));
}

using StatusList = QList<YmodemFileTransmit::Status>;

StatusList Statuses(const QSignalSpy& spy)
{
    StatusList list;
    for (const QList<QVariant>& args : spy)
        list << args.at(0).value<YmodemFileTransmit::Status>();
    return list;
}

QList<int> Progress(const QSignalSpy& spy)
{
    QList<int> list;
    for (const QList<QVariant>& args : spy)
        list << args.at(0).toInt();
    return list;
}

// rb from lrzsz behind socat on a pseudo-terminal of its own, receiving into its own folder.
class RbReceiver
{
public:
    explicit RbReceiver(const QString& strBase)
        : m_strRx(strBase + "/rx")
        , m_strTty(strBase + "/tty")
    {
        // mkpath also creates strBase, where SendToRb then writes the file to send.
        QDir().mkpath(m_strRx);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // socat makes a raw, no-echo pseudo-terminal linked at strBase/tty. Its SYSTEM address
        // runs rb inside the receive folder, and the trailing pipes option has socat talk to rb
        // through pipes.
        m_proc.start("socat",
            { "pty,raw,echo=0,link=" + m_strTty,
                QString("SYSTEM:cd '%1' && exec rb -q -y --ymodem,pipes").arg(m_strRx) });
    }
    ~RbReceiver()
    {
        // Only a process still running is killed, with up to 2 s for it to end.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    bool WaitReady()
    {
        QElapsedTimer timer;
        timer.start();
        // The link appears only once socat has set up the terminal; the sender cannot open the
        // port before that.
        while (!QFileInfo::exists(m_strTty) && timer.elapsed() < 5000)
            QTest::qWait(10);
        return QFileInfo::exists(m_strTty);
    }
    // rb and socat end once the batch is over.
    bool WaitFinished(int nWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_proc.state() != QProcess::NotRunning && timer.elapsed() < nWaitMs)
            QTest::qWait(20);
        // Success needs both an ended process and exit code 0, so an rb that fails or still runs
        // after nWaitMs counts as failure.
        return m_proc.state() == QProcess::NotRunning && m_proc.exitCode() == 0;
    }
    QString TtyPath() const { return m_strTty; }
    QByteArray Received(const QString& strName) const
    {
        QFile file(m_strRx + "/" + strName);
        // A marker in place of missing data keeps the size and content checks failing visibly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private:
    QString m_strRx;
    QString m_strTty;
    QProcess m_proc;
};

// Passes bytes between the sender's pseudo-terminal and rb's, and swallows the
// receiver's answer to the end block, as a line that loses it (or a boot loader
// that starts the new firmware at once) does.
class EndAckEater
{
public:
    // The sender's end is the master of the sender's pty. rb's terminal is opened non-blocking so
    // the relay thread never stalls on it.
    EndAckEater(PtyPair& pty, const QString& strRbTty)
        : m_nSender(pty.MasterFd())
        , m_nRb(::open(strRbTty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        // Raw mode, so the line discipline passes every byte unchanged in both directions.
        if (m_nRb >= 0) {
            termios tio {};
            tcgetattr(m_nRb, &tio);
            cfmakeraw(&tio);
            tcsetattr(m_nRb, TCSANOW, &tio);
        }
        // The thread starts last, after both descriptors are set.
        m_thread = std::thread([this] { Run(); });
    }
    ~EndAckEater()
    {
        m_bStop = true;
        m_thread.join();
        if (m_nRb >= 0)
            ::close(m_nRb);
    }
    bool IsValid() const { return m_nRb >= 0; }
    // What rb said after the end block reached it, and what the sender sent after that.
    QByteArray Eaten() const
    {
        // The mutex guards both buffers, which the relay thread fills while the test reads them.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_baEaten;
    }
    QByteArray SentAfterEnd() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_baAfterEnd;
    }

private:
    void Run()
    {
        // The frame whose arrival starts the eating: block 0 with 128 zero bytes.
        const QByteArray baEnd = BuildYmodemBlock(0, QByteArray(128, '\0'));
        QByteArray baRecent;
        bool bEndSeen = false;
        bool bRbOpen = m_nRb >= 0;
        char buf[2048];
        while (!m_bStop) {
            // poll ignores a negative descriptor, so once rb's side has closed only the sender is
            // watched. The 20 ms timeout lets the loop notice m_bStop.
            pollfd fds[2] = { { m_nSender, POLLIN, 0 }, { bRbOpen ? m_nRb : -1, POLLIN, 0 } };
            if (::poll(fds, 2, 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(m_nSender, buf, sizeof buf);
                if (n > 0) {
                    const QByteArray baIn(buf, int(n));
                    // Checked before the end block is recognised below, so the bytes that complete
                    // the end block are not counted as sent after it.
                    if (bEndSeen) {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_baAfterEnd += baIn;
                    }
                    // Everything from the sender, resends included, still reaches rb.
                    if (bRbOpen)
                        WriteAll(baIn);
                    // Keeps the last 133 bytes; the end block is seen only when a read ends
                    // exactly on its last byte.
                    baRecent = (baRecent + baIn).right(baEnd.size());
                    bEndSeen = bEndSeen || baRecent == baEnd;
                }
            }
            if (bRbOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(m_nRb, buf, sizeof buf);
                // After the end block, rb's output is kept for the test and never reaches the
                // sender, like a final ACK lost on the line.
                if (n > 0 && bEndSeen) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_baEaten += QByteArray(buf, int(n));
                } else if (n > 0) {
                    // Forwards all of rb's bytes to the sender, retrying partial writes and EAGAIN
                    // or EINTR; any other error drops the rest of that chunk.
                    for (ssize_t nDone = 0; nDone < n;) {
                        const ssize_t w = ::write(m_nSender, buf + nDone, size_t(n - nDone));
                        if (w > 0)
                            nDone += w;
                        else if (errno != EAGAIN && errno != EINTR)
                            break;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    bRbOpen = false; // rb and socat have ended
                }
            }
        }
    }
    void WriteAll(const QByteArray& ba)
    {
        for (int nDone = 0; nDone < ba.size();) {
            const ssize_t w = ::write(m_nRb, ba.constData() + nDone, size_t(ba.size() - nDone));
            if (w > 0) {
                nDone += int(w);
            } else if (errno == EAGAIN || errno == EINTR) {
                // Waits up to 50 ms for rb's terminal to accept more before retrying.
                pollfd pfd { m_nRb, POLLOUT, 0 };
                ::poll(&pfd, 1, 50);
            } else {
                // Any other error abandons the rest of this chunk.
                return;
            }
        }
    }

    int m_nSender;
    int m_nRb;
    // Set only by the destructor, and read by the thread on each pass.
    std::atomic<bool> m_bStop { false };
    mutable std::mutex m_mutex;
    QByteArray m_baEaten;
    QByteArray m_baAfterEnd;
    std::thread m_thread;
};

// The two ends of a local socket: the receiver's end and a client socket
// for the sender, connected or only pointed at the server.
class LocalSocketPair
{
public:
    explicit LocalSocketPair(const QString& strPath)
    {
        // Removes a leftover socket file of the same name so that listen can succeed.
        QLocalServer::removeServer(strPath);
        m_server.listen(strPath);
        // Only points the client at the server; the test decides whether Start or Connect opens
        // it.
        sender.setServerName(strPath);
    }
    bool Connect()
    {
        // Start may already have connected the client, as in overLocalSocket; then only the server
        // side is accepted.
        if (sender.state() != QLocalSocket::ConnectedState) {
            sender.connectToServer(QIODevice::ReadWrite);
            if (!sender.waitForConnected(1000))
                return false;
        }
        if (!m_server.waitForNewConnection(1000))
            return false;
        // The accepted socket is a child of the server and is deleted with it.
        pReceiver = m_server.nextPendingConnection();
        return pReceiver != nullptr;
    }
    QByteArray ReadReceiver(int nBytes, int nWaitMs = 2000)
    {
        QByteArray baOut;
        QElapsedTimer timer;
        timer.start();
        while (baOut.size() < nBytes && timer.elapsed() < nWaitMs) {
            QTest::qWait(5);
            // Drains whatever has arrived on each pass; with INT_MAX it simply collects for the
            // whole wait.
            baOut.append(pReceiver->readAll());
        }
        return baOut;
    }

    QLocalSocket sender;
    // Null until Connect succeeds.
    QLocalSocket* pReceiver = nullptr;

private:
    QLocalServer m_server;
};

// One file's transfer. The unique_ptrs let it move into the vector, since the process, sender and
// spy cannot be moved themselves. Members are destroyed in reverse order: spy, sender, then rb.
struct RbTransfer
{
    QString strName;
    QByteArray baData;
    std::unique_ptr<RbReceiver> pRb;
    std::unique_ptr<YmodemFileTransmit> pSender;
    std::unique_ptr<QSignalSpy> pStatus;
};

} // namespace

class TstYmodemFileTransmit : public QObject
{
    Q_OBJECT
private:
    // Every test writes its files and sockets here; QTemporaryDir removes the folder with the test
    // object.
    QTemporaryDir m_dir;

    // Sends every file at once, each to its own rb, and checks what arrived.
    void SendToRb(const QList<int>& listSizes, int nWaitMs)
    {
        std::vector<RbTransfer> vecTransfers;
        for (int nSize : listSizes) {
            RbTransfer t;
            t.strName = QString("fw_%1.bin").arg(nSize);
            t.baData = Pattern(nSize);
            const QString strBase = m_dir.filePath(QString("rb_%1").arg(nSize));
            // The receiver comes first: it creates strBase, and the sender can only start once the
            // terminal link exists.
            t.pRb = std::make_unique<RbReceiver>(strBase);
            QVERIFY(t.pRb->WaitReady());
            t.pSender = std::make_unique<YmodemFileTransmit>();
            t.pStatus = std::make_unique<QSignalSpy>(
                t.pSender.get(), &YmodemFileTransmit::transmitStatus);
            // The source sits in strBase, outside the rx folder rb writes into, so Received reads
            // only what rb wrote.
            const QString strFile = WriteFile(strBase + "/" + t.strName, t.baData);
            QVERIFY(!strFile.isEmpty());
            t.pSender->SetFileName(strFile);
            t.pSender->SetPortName(t.pRb->TtyPath());
            QVERIFY(t.pSender->Start());
            vecTransfers.push_back(std::move(t));
        }
        QElapsedTimer timer;
        timer.start();
        for (RbTransfer& t : vecTransfers) {
            // nWaitMs is one budget for all files: each wait gets what is left, never less than 0.
            QVERIFY2(t.pRb->WaitFinished(qMax(0, nWaitMs - int(timer.elapsed()))),
                qPrintable(t.strName));
            QVERIFY(QTest::qWaitFor(
                [&] { return Statuses(*t.pStatus).contains(YmodemFileTransmit::Finished); },
                12000)); // an end block left unanswered is given 10 s
            // Finished must be the last status, not just one of them.
            QCOMPARE(Statuses(*t.pStatus).last(), YmodemFileTransmit::Finished);
            const QByteArray baGot = t.pRb->Received(t.strName);
            QCOMPARE(baGot.size(), t.baData.size());
            // Sizes are compared first, so a mismatch shows as a plain count before the content
            // check.
            QVERIFY2(baGot == t.baData, qPrintable(t.strName));
        }
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Progress, statuses, the bytes on the line and the file read block by block.
    void scriptedExchange()
    {
        PtyPair pty;
        QVERIFY(pty.IsValid());
        const QByteArray baData = Pattern(1025);
        const QString strFile = WriteFile(m_dir.filePath("fw.bin"), baData);
        YmodemFileTransmit sender;
        QSignalSpy spyProgress(&sender, &YmodemFileTransmit::transmitProgress);
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(strFile);
        sender.SetPortName(pty.SlavePath());
        QVERIFY(sender.Start());

        // fw.bin, NUL, 1025 and NUL make 12 bytes, padded to 128 with zeros.
        QByteArray baHeader("fw.bin\0"
                            "1025\0",
            12);
        baHeader.append(QByteArray(128 - baHeader.size(), '\0'));
        pty.Write(C);
        QCOMPARE(ReadWithLoop(pty, 133), BuildYmodemBlock(0, baHeader));
        // ACK and C in one write: the sender reads both and sends block 1.
        pty.Write(ACK + C);
        QCOMPARE(ReadWithLoop(pty, 1029), Block(1, baData.left(1024), 1024));
        // After block 1, 1024 * 100 / 1025 is 99.9, and the expected 99 shows the value is
        // truncated.
        QCOMPARE(Progress(spyProgress), QList<int> { 99 });
        pty.Write(NAK);
        // A NAK resends block 1 without a new progress report.
        QCOMPARE(ReadWithLoop(pty, 1029), Block(1, baData.left(1024), 1024));
        pty.Write(ACK);
        // The one remaining byte goes in a 128-byte SOH block, and progress reaches 100.
        QCOMPARE(ReadWithLoop(pty, 133), Block(2, baData.mid(1024), 128));
        QCOMPARE(Progress(spyProgress), (QList<int> { 99, 100 }));
        pty.Write(ACK);
        QCOMPARE(ReadWithLoop(pty, 1), EOT);
        pty.Write(NAK);
        QCOMPARE(ReadWithLoop(pty, 1), EOT);
        // The EOT is acknowledged and the C asks for the end block.
        pty.Write(ACK + C);
        QCOMPARE(ReadWithLoop(pty, 133), BuildYmodemBlock(0, QByteArray(128, '\0')));
        pty.Write(ACK);
        QVERIFY(QTest::qWaitFor([&] { return spyStatus.size() == 5; }, 2000));
        // Three Transferring reports, as in the engine tests: one per data block plus the one that
        // turned to EOT.
        QCOMPARE(Statuses(spyStatus),
            (StatusList { YmodemFileTransmit::Establishing, YmodemFileTransmit::Transferring,
                YmodemFileTransmit::Transferring, YmodemFileTransmit::Transferring,
                YmodemFileTransmit::Finished }));
        QTest::qWait(100);
        QCOMPARE(spyStatus.size(), 5); // the outcome is reported once
        QCOMPARE(Progress(spyProgress), (QList<int> { 99, 100 }));

        // The port was closed: the sender starts again with a fresh exchange.
        QVERIFY(sender.Start());
        pty.Write(C);
        QCOMPARE(ReadWithLoop(pty, 133), BuildYmodemBlock(0, baHeader));
        // Stop ends the second exchange so nothing is left running.
        sender.Stop();
    }

    void emptyFileHasNoProgress()
    {
        PtyPair pty;
        const QString strFile = WriteFile(m_dir.filePath("empty.bin"), QByteArray());
        YmodemFileTransmit sender;
        QSignalSpy spyProgress(&sender, &YmodemFileTransmit::transmitProgress);
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(strFile);
        sender.SetPortName(pty.SlavePath());
        QVERIFY(sender.Start());
        pty.Write(C);
        // Bytes 3 to 14 start block 0's data: the name, NUL, size 0 and NUL.
        QCOMPARE(ReadWithLoop(pty, 133).mid(3, 12),
            QByteArray("empty.bin\0"
                       "0\0",
                12));
        pty.Write(ACK + C);
        // Asking for two bytes waits the full 200 ms, so a second EOT would show.
        QCOMPARE(ReadWithLoop(pty, 2, 200), EOT); // once
        pty.Write(ACK + C);
        QCOMPARE(ReadWithLoop(pty, 133), BuildYmodemBlock(0, QByteArray(128, '\0')));
        pty.Write(ACK);
        QVERIFY(QTest::qWaitFor(
            [&] { return Statuses(spyStatus).contains(YmodemFileTransmit::Finished); }, 1000));
        // No data block was ever sent, so no progress is reported.
        QVERIFY(spyProgress.isEmpty());
    }

    // Nothing may reach the port when Start() refuses.
    void startRefused_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("portExists");
        QTest::newRow("port missing") << "fw.bin" << false;
        // 126 + NUL + "5" + NUL is 129 bytes, one over 128.
        QTest::newRow("name of 126 bytes") << QString(126, 'n') << true;
        // Three bytes per character in UTF-8: 42 characters do not fit.
        QTest::newRow("name of 42 CJK characters") << QString(42, QChar(0x56FA)) << true;
    }
    void startRefused()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, portExists);
        // Applies only to the CJK row: its name must take exactly three local 8-bit bytes per
        // character, or the row's byte count does not hold.
        if (fileName.at(0).unicode() > 0x7F && fileName.toLocal8Bit().size() != 3 * fileName.size())
            QSKIP("the local 8-bit encoding is not UTF-8 here");
        PtyPair pty;
        const QString strFile = WriteFile(m_dir.filePath(fileName), Pattern(5));
        QVERIFY(!strFile.isEmpty());
        YmodemFileTransmit sender;
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(strFile);
        sender.SetPortName(portExists ? pty.SlavePath() : m_dir.filePath("no-such-tty"));
        QVERIFY(!sender.Start());
        QVERIFY(!sender.ErrorString().isEmpty());
        // A C from a would-be receiver must get no answer.
        pty.Write(C);
        QTest::qWait(100);
        QCOMPARE(pty.Read(0), QByteArray());
        QVERIFY(spyStatus.isEmpty());
    }

    void fitsWithNameOf125Bytes()
    {
        // 125 + NUL + "5" + NUL is exactly 128 bytes.
        const QString strFile = WriteFile(m_dir.filePath(QString(125, 'n')), Pattern(5));
        QString strReason;
        QVERIFY2(YmodemFileTransmit::CheckFileHeader(strFile, &strReason), qPrintable(strReason));
    }

    void missingFileFails()
    {
        PtyPair pty;
        YmodemFileTransmit sender;
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(m_dir.filePath("not-there.bin"));
        sender.SetPortName(pty.SlavePath());
        // Start succeeds: the file is read only when the receiver's first C arrives, and the
        // failure comes as five CAN and a Failed status.
        QVERIFY(sender.Start());
        pty.Write(C);
        QCOMPARE(ReadWithLoop(pty, 5), CANCEL);
        QVERIFY(spyStatus.wait(1000));
        QCOMPARE(Statuses(spyStatus), StatusList { YmodemFileTransmit::Failed });
    }

    void stopSendsFiveCan()
    {
        PtyPair pty;
        const QString strFile = WriteFile(m_dir.filePath("stop.bin"), Pattern(5000));
        YmodemFileTransmit sender;
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(strFile);
        sender.SetPortName(pty.SlavePath());
        QVERIFY(sender.Start());
        pty.Write(C);
        QCOMPARE(ReadWithLoop(pty, 133).size(), 133);
        pty.Write(ACK + C);
        QCOMPARE(ReadWithLoop(pty, 1029).size(), 1029);
        // Earlier statuses are dropped so only the result of Stop is checked.
        spyStatus.clear();
        sender.Stop();
        QCOMPARE(ReadWithLoop(pty, 5, 500), CANCEL);
        // The Aborted report may come within ReadWithLoop's wait or later, so both counts are
        // accepted here.
        QVERIFY(spyStatus.isEmpty() || spyStatus.size() == 1);
        QVERIFY(QTest::qWaitFor([&] { return !spyStatus.isEmpty(); }, 1000));
        QTest::qWait(100);
        QCOMPARE(Statuses(spyStatus), StatusList { YmodemFileTransmit::Aborted });
        // Stop leaves a fixed cancel message as the reason.
        QCOMPARE(sender.ErrorString(), QString("发送已取消"));
        sender.Stop(); // the outcome is known: nothing more goes out
        QTest::qWait(150);
        QCOMPARE(spyStatus.size(), 1);
        pty.Write(ACK); // no more steps run
        QTest::qWait(50);
        // After the outcome the port receives nothing at all.
        QCOMPARE(pty.Read(0), QByteArray());
    }

    // A socket that is not connected yet is opened by Start() and closed after
    // the outcome; the receiver gets the same bytes as on a serial line.
    void overLocalSocket()
    {
        const QByteArray baData = Pattern(1000);
        const QString strFile = WriteFile(m_dir.filePath("fw.bin"), baData);
        LocalSocketPair pair(m_dir.filePath("whole.sock"));
        YmodemFileTransmit sender;
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(strFile);
        sender.SetDevice(&pair.sender);
        QVERIFY(sender.Start());
        // Start opened the socket itself, before the server has even accepted it.
        QVERIFY(pair.sender.isOpen());
        // Connect then only has to accept on the server side.
        QVERIFY(pair.Connect());

        QByteArray baHeader("fw.bin\0"
                            "1000\0",
            12);
        baHeader.append(QByteArray(128 - baHeader.size(), '\0'));
        pair.pReceiver->write(C);
        QCOMPARE(pair.ReadReceiver(133), BuildYmodemBlock(0, baHeader));
        pair.pReceiver->write(ACK + C);
        QCOMPARE(pair.ReadReceiver(1029), Block(1, baData, 1024));
        pair.pReceiver->write(ACK);
        QCOMPARE(pair.ReadReceiver(1), EOT);
        pair.pReceiver->write(NAK);
        QCOMPARE(pair.ReadReceiver(1), EOT);
        pair.pReceiver->write(ACK + C);
        QCOMPARE(pair.ReadReceiver(133), BuildYmodemBlock(0, QByteArray(128, '\0')));
        pair.pReceiver->write(ACK);
        QVERIFY(QTest::qWaitFor(
            [&] { return Statuses(spyStatus).contains(YmodemFileTransmit::Finished); }, 2000));
        QCOMPARE(sender.ErrorString(), QString());
        // The sender closes a socket it opened itself once the outcome is known.
        QVERIFY(!pair.sender.isOpen());
    }

    // Every way a transfer can fail leaves a reason; a socket that was handed
    // over connected stays connected. Short time-outs: an interval of 5 steps
    // (50 ms), two intervals of silence (100 ms), two refusals per block.
    void failureReasons_data()
    {
        QTest::addColumn<QByteArray>("replies"); // all sent at once, read one per step
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("sentLast"); // the sender's last bytes
        QTest::addColumn<QString>("reason");
        // For 300 bytes: fw.bin, NUL, 300 and NUL make 11 bytes, plus 117 zeros.
        const QByteArray baHeader = BuildYmodemBlock(0,
            QByteArray("fw.bin\0"
                       "300\0",
                11)
                + QByteArray(117, '\0'));
        QTest::newRow("no receiver") << QByteArray() << true << int(YmodemFileTransmit::TimedOut)
                                     << CANCEL << "接收方 0.1 秒内没有开始接收";
        QTest::newRow("silent after block 0") << C << true << int(YmodemFileTransmit::Failed)
                                              << baHeader + CANCEL << "接收方 0.1 秒没有应答";
        // With SetErrorMax(2), the third NAK of the same block ends the transfer.
        QTest::newRow("block 0 refused three times")
            << C + NAK + NAK + NAK << true << int(YmodemFileTransmit::Failed) << baHeader + CANCEL
            << "接收方拒收同一数据块超过 2 次";
        // One CAN byte ends it and nothing more is sent, so the last bytes are the header.
        QTest::newRow("receiver cancels")
            << C + CANCEL.left(1) << true << int(YmodemFileTransmit::Aborted) << baHeader
            << "接收方取消了传输";
        // Only the start of the reason is checked.
        QTest::newRow("file missing")
            << C << false << int(YmodemFileTransmit::Failed) << CANCEL << "文件打开失败：";
    }
    void failureReasons()
    {
        QFETCH(QByteArray, replies);
        QFETCH(bool, fileExists);
        QFETCH(int, status);
        QFETCH(QByteArray, sentLast);
        QFETCH(QString, reason);
        // The missing-file row uses a path that was never written.
        const QString strFile = fileExists ? WriteFile(m_dir.filePath("fw.bin"), Pattern(300))
                                           : m_dir.filePath("not-there.bin");
        LocalSocketPair pair(m_dir.filePath("fail.sock"));
        // The socket is connected before Start, so the sender must leave it open.
        QVERIFY(pair.Connect());
        YmodemFileTransmit sender;
        sender.SetTimeDivide(4);
        sender.SetTimeMax(1);
        sender.SetErrorMax(2);
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(strFile);
        sender.SetDevice(&pair.sender);
        QVERIFY(sender.Start());
        pair.pReceiver->write(replies);
        QVERIFY(QTest::qWaitFor(
            [&] { return Statuses(spyStatus).contains(YmodemFileTransmit::Status(status)); },
            2000));
        QTest::qWait(150); // the report after 100 ms
        QCOMPARE(Statuses(spyStatus).last(), YmodemFileTransmit::Status(status));
        QVERIFY2(sender.ErrorString().startsWith(reason), qPrintable(sender.ErrorString()));
        // Reads everything for 100 ms and checks only the tail, since resends may come before it.
        QVERIFY(pair.ReadReceiver(INT_MAX, 100).endsWith(sentLast));
        // A socket handed over connected stays open after the failure, unlike in overLocalSocket.
        QVERIFY(pair.sender.isOpen());
    }

    // rb on its standard input and output: the sender writes to a process.
    void receivedByRbOverPipes()
    {
        if (QStandardPaths::findExecutable("rb").isEmpty())
            QSKIP("rb (lrzsz) is not installed");
        const QString strRx = m_dir.filePath("rb_pipes");
        QVERIFY(QDir().mkpath(strRx));
        const QByteArray baData = Pattern(5000);
        QProcess rb;
        rb.setWorkingDirectory(strRx);
        rb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Plain rb without socat: the QProcess itself is the device, written to rb's standard
        // input and read from its output.
        rb.start("rb", { "-q", "-y", "--ymodem" });
        QVERIFY(rb.waitForStarted(5000));
        YmodemFileTransmit sender;
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(WriteFile(m_dir.filePath("piped.bin"), baData));
        sender.SetDevice(&rb);
        QVERIFY(sender.Start());
        // rb exits first, and the sender's Finished can lag behind, so it gets a wait of its own.
        QVERIFY(QTest::qWaitFor([&] { return rb.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(rb.exitCode(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] { return Statuses(spyStatus).contains(YmodemFileTransmit::Finished); }, 12000));
        QFile received(strRx + "/piped.bin");
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(received.readAll(), baData);
    }

    // rb waits about 1 s before its first C and 1 s after EOT, so the files go
    // in parallel sessions.
    void receivedByRb()
    {
        if (QStandardPaths::findExecutable("rb").isEmpty()
            || QStandardPaths::findExecutable("socat").isEmpty())
            QSKIP("rb (lrzsz) or socat is not installed");
        // Sizes cover an empty file, one byte, exactly one SOH block, one STX block, and STX
        // followed by a one-byte SOH block, with 20 s for all five together.
        SendToRb({ 0, 1, 128, 1000, 1025 }, 20000);
    }

    // rb has the whole file once it has acknowledged the EOT; an answer to the
    // end block that never arrives costs one resend and 5 s, not a failure.
    void receivedByRbWhoseFinalAckIsLost()
    {
        if (QStandardPaths::findExecutable("rb").isEmpty()
            || QStandardPaths::findExecutable("socat").isEmpty())
            QSKIP("rb (lrzsz) or socat is not installed");
        const QString strBase = m_dir.filePath("rb_lost_ack");
        RbReceiver rb(strBase);
        QVERIFY(rb.WaitReady());
        PtyPair pty;
        // The sender's port is the relay's pty, not rb's terminal, so the relay sees and filters
        // all traffic.
        EndAckEater relay(pty, rb.TtyPath());
        QVERIFY(relay.IsValid());
        // 200 KiB is exactly 200 STX blocks.
        const QByteArray baData = Pattern(200 * 1024);
        YmodemFileTransmit sender;
        QSignalSpy spyStatus(&sender, &YmodemFileTransmit::transmitStatus);
        sender.SetFileName(WriteFile(strBase + "/fw.bin", baData));
        sender.SetPortName(pty.SlavePath());
        QVERIFY(sender.Start());

        // rb finishes normally: its answer to the end block is sent, only never delivered.
        QVERIFY(rb.WaitFinished(30000));
        QCOMPARE(rb.Received("fw.bin"), baData);
        QElapsedTimer timer;
        // Timed from rb's exit, so the 11 s bound covers the unanswered end block, with its one
        // resend and the wait after it.
        timer.start();
        QVERIFY(QTest::qWaitFor(
            [&] { return Statuses(spyStatus).last() >= YmodemFileTransmit::Finished; }, 15000));
        QCOMPARE(Statuses(spyStatus).last(), YmodemFileTransmit::Finished);
        QVERIFY2(timer.elapsed() < 11000, qPrintable(QString::number(timer.elapsed())));
        // rb's only answer after the end block was one ACK.
        QCOMPARE(relay.Eaten(), ACK);
        // The end block once more, and no CAN for a receiver that has the file.
        QCOMPARE(relay.SentAfterEnd(), BuildYmodemBlock(0, QByteArray(128, '\0')));
    }

    // LARGE: 300,000 bytes, 293 blocks at one block per 10 ms step: about 3 s
    // of transfer plus rb's own pauses.
    void receivedByRbLargeFile()
    {
        if (QStandardPaths::findExecutable("rb").isEmpty()
            || QStandardPaths::findExecutable("socat").isEmpty())
            QSKIP("rb (lrzsz) or socat is not installed");
        // 300,000 bytes: 292 full STX blocks hold 299,008 bytes, and the last 992 are padded to
        // 1024.
        SendToRb({ 300000 }, 30000);
    }
};

// GUILESS: QCoreApplication gives the event loop that the sender's timers, the sockets and
// QProcess need, without a GUI.
QTEST_GUILESS_MAIN(TstYmodemFileTransmit)
#include "tst_ymodemfiletransmit.moc"
