// Reads every parameter of the bundled model through the parameter window's
// update-all, against servo-drive-sim pacing its answers as a real line would.
//
//   bench_params_readall [--baud B] [--rounds N] [--unpaced] [--scripted-peer]
//
// --scripted-peer answers from the in-process test peer instead, which sleeps
// until each reply is due and writes it whole: it separates the tool's own
// latency from the simulator's pacing granularity.
// --unpaced lets the drive answer at once: the time is then the tool's and the
// drive's own processing, which shows what is left of the line for pacing.
// Prints the parameter count, the time of each round, the line's limit for
// that traffic (request and reply bytes, 10 bits each, and the 3.5-character
// silences before each request and each reply), the byte-only figure beside it, and, last,
// wire-efficiency: the limit divided by the median round time.

#include "drivepeer.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "ptypair.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "simprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SERVO_SOURCE_DIR"))
        qputenv("SERVO_SOURCE_DIR", SERVO_DEFAULT_SOURCE_DIR);
    if (qEnvironmentVariableIsEmpty("SERVO_BINARY_DIR"))
        qputenv("SERVO_BINARY_DIR", SERVO_DEFAULT_BINARY_DIR);
    QApplication app(argc, argv);

    int nBaud = 115200;
    int nRounds = 5;
    bool bPaced = true;
    bool bScripted = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--baud" && i + 1 < args.size())
            nBaud = args[++i].toInt();
        else if (args[i] == "--rounds" && i + 1 < args.size())
            nRounds = args[++i].toInt();
        else if (args[i] == "--unpaced")
            bPaced = false;
        else if (args[i] == "--scripted-peer")
            bScripted = true;
        else {
            std::fprintf(stderr,
                "usage: %s [--baud B] [--rounds N] [--unpaced] [--scripted-peer]\n", argv[0]);
            return 2;
        }
    }
    if (nBaud <= 0 || nRounds <= 0) {
        std::fprintf(stderr, "baud and rounds must be positive\n");
        return 2;
    }

    // No fault injection: stray bytes would measure the recovery, not the line.
    SimProcess sim;
    PtyPair pty;
    std::unique_ptr<DrivePeer> pPeer;
    QString strPort;
    QStringList listSimArgs { "--baud", QString::number(nBaud), "--still", "--noise", "0" };
    if (bPaced)
        listSimArgs.prepend("--pace");
    if (bScripted) {
        pPeer = std::make_unique<DrivePeer>(pty);
        pPeer->SetBaud(bPaced ? nBaud : 0);
        strPort = pty.SlavePath();
    } else if (sim.Start(listSimArgs)) {
        strPort = sim.PortPath();
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
        return 1;
    }
    if (ServoDataCtl::GetInstance()->LoadFile(SimProcess::BundledModel()) != 0) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(SimProcess::BundledModel()));
        return 1;
    }
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    pManager->SetCommMode(QStringLiteral("MODBUS"));
    if (!pManager->OpenServo(strPort, nBaud, 0)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(strPort));
        return 1;
    }

    ParamsConfig win;
    const int nPages = win.GetGroupPageCount();
    int nParams = 0;
    qint64 nLineBytes = 0;
    for (int i = 0; i < nPages; ++i) {
        for (const STU_SERVO_PARAMS& p : win.GetGroupPage(i)->GetParams()) {
            ++nParams;
            // 8-byte request; reply of 5 bytes plus two per register.
            nLineBytes += 8 + 5 + p.strType.Info().Bytes();
        }
    }
    // The line's limit: every byte at 10 bits, and the standard's 3.5-character
    // silence before each request and before each reply.
    const double dBytesOnly = double(nLineBytes) * 10.0 / nBaud;
    const double dLimit = dBytesOnly + nParams * 2.0 * ServoModbus::SilenceNs(nBaud) / 1e9;
    std::printf("bench_params_readall: %d parameters in %d groups, %s, %s at %d bit/s\n", nParams,
        nPages, bScripted ? "scripted peer" : "servo-drive-sim", bPaced ? "paced" : "unpaced",
        nBaud);

    // The window sums up each pass in a message box: closed at once.
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            pBox->done(QMessageBox::Ok);
    });
    boxCloser.start(5);

    QList<double> listSeconds;
    int nFailedTotal = 0;
    for (int nRound = 0; nRound < nRounds; ++nRound) {
        QEventLoop loop;
        QElapsedTimer timer;
        int nDone = 0;
        int nRead = 0;
        QObject ctx;
        for (int i = 0; i < nPages; ++i) {
            QObject::connect(win.GetGroupPage(i), &ParamsDataPage::sigUpdateParam, &ctx,
                [&](int, int nState, int nCount) {
                    if (nState != 2)
                        return;
                    nRead += nCount;
                    if (++nDone == nPages)
                        loop.quit();
                });
        }
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        timer.start();
        win.findChild<QPushButton*>(QStringLiteral("pushBtn_UpdateAll"))->click();
        if (nDone < nPages)
            loop.exec();
        const double dSeconds = timer.nsecsElapsed() / 1e9;
        // The window ends its pass after the pages' last reply; the next round waits for it.
        while (win.IsBulkMode() && nDone == nPages)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (nDone < nPages) {
            std::fprintf(stderr, "round %d did not finish\n", nRound + 1);
            return 1;
        }
        nFailedTotal += nParams - nRead;
        listSeconds.append(dSeconds);
        std::printf(
            "round %d: %d read, %d failed, %.3f s\n", nRound + 1, nRead, nParams - nRead, dSeconds);
    }
    pManager->CloseServo();
    sim.Stop();
    if (pPeer)
        pPeer->Stop();

    std::sort(listSeconds.begin(), listSeconds.end());
    const double dMedian = listSeconds.at(listSeconds.size() / 2);
    std::printf(
        "time: %.3f s median of %d rounds (best %.3f s)\n", dMedian, nRounds, listSeconds.first());
    std::printf(
        "line limit: %.3f s for %lld bytes (request and reply, 10 bits per byte) and %d x 2 "
        "silences of %.2f ms\n",
        dLimit, nLineBytes, nParams, ServoModbus::SilenceNs(nBaud) / 1e6);
    std::printf(
        "byte-only limit: %.3f s, byte-only efficiency: %.2f\n", dBytesOnly, dBytesOnly / dMedian);
    std::printf("failed reads: %d\n", nFailedTotal);
    std::printf("wire-efficiency: %.2f\n", dLimit / dMedian);
    return nFailedTotal == 0 ? 0 : 1;
}
