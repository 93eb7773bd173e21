// Reads every parameter of the bundled model through the parameter window's
// update-all, against servo-drive-sim pacing its answers as a real line would.
//
//   bench_params_readall [--baud B] [--rounds N] [--turnaround MS] [--unpaced] [--scripted-peer]
//                        [--can virtualcan]
//
// --scripted-peer answers from the in-process test peer instead, which sleeps
// until each reply is due and writes it whole: it separates the tool's own
// latency from the simulator's pacing granularity.
// --unpaced lets the drive answer at once: the time is then the tool's and the
// drive's own processing, which shows what is left of the line for pacing.
// --can virtualcan reads over the simulated drive's virtual CAN bus instead,
// and prints the time per parameter in place of the line limits.
// --turnaround MS makes the simulated drive wait that long before each reply.
// Every round is run twice: with block reads (ServoInfo/MaxBlock 125) and with
// one value per request (MaxBlock 1). Prints the parameter count, the time of
// each round, each way's line limit (request and reply bytes, 10 bits each, and
// the 3.5-character silences before each request and each reply) with the
// fraction of it reached, and, last, block-speedup: the single-read median
// divided by the block-read median.

#include "drivepeer.h"
#include "paramsconfig.h"
#include "paramsdatapage.h"
#include "ptypair.h"
#include "readblocks.h"
#include "servodatactl.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "simprocess.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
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
    int nTurnaroundMs = 0;
    QString strCan;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--baud" && i + 1 < args.size())
            nBaud = args[++i].toInt();
        else if (args[i] == "--rounds" && i + 1 < args.size())
            nRounds = args[++i].toInt();
        else if (args[i] == "--turnaround" && i + 1 < args.size())
            nTurnaroundMs = args[++i].toInt();
        else if (args[i] == "--can" && i + 1 < args.size())
            strCan = args[++i];
        else if (args[i] == "--unpaced")
            bPaced = false;
        else if (args[i] == "--scripted-peer")
            bScripted = true;
        else {
            std::fprintf(stderr,
                "usage: %s [--baud B] [--rounds N] [--turnaround MS] [--unpaced] "
                "[--scripted-peer] [--can virtualcan]\n",
                argv[0]);
            return 2;
        }
    }
    if (!strCan.isEmpty() && strCan != QLatin1String("virtualcan")) {
        std::fprintf(stderr, "--can: only virtualcan\n");
        return 2;
    }
    if (nBaud <= 0 || nRounds <= 0 || nTurnaroundMs < 0) {
        std::fprintf(stderr, "baud and rounds must be positive, the turnaround not negative\n");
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
    if (nTurnaroundMs > 0)
        listSimArgs << "--turnaround" << QString::number(nTurnaroundMs);
    if (bScripted && nTurnaroundMs > 0) {
        std::fprintf(stderr, "--turnaround needs servo-drive-sim\n");
        return 2;
    }
    QProcess canSim;
    QString strCanServer;
    if (!strCan.isEmpty()) {
        {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            strCanServer = QStringLiteral("tcp://127.0.0.1:%1").arg(server.serverPort());
        }
        canSim.setProcessChannelMode(QProcess::MergedChannels);
        canSim.start(SimProcess::Program(),
            QStringList { "--model", SimProcess::BundledModel(), "--can", strCan, "--can-server",
                strCanServer, "--still" });
        QString strOutput;
        QElapsedTimer up;
        up.start();
        while (canSim.waitForReadyRead(100)
            || (canSim.state() != QProcess::NotRunning && up.elapsed() < 5000)) {
            strOutput += QString::fromLocal8Bit(canSim.readAll());
            if (strOutput.contains(QStringLiteral("CAN virtualcan can0")))
                break;
        }
        if (!strOutput.contains(QStringLiteral("CAN virtualcan can0"))) {
            std::fprintf(stderr, "simulator did not come up: %s\n", qPrintable(strOutput));
            return 1;
        }
    } else if (bScripted) {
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
    // The read limit comes from sysConfig.ini in the working folder, read at
    // every open: the bench works in a folder of its own.
    QTemporaryDir dirWork;
    if (!dirWork.isValid() || !QDir::setCurrent(dirWork.path())) {
        std::fprintf(stderr, "cannot work in a temporary folder\n");
        return 1;
    }
    ServoManageCtl* pManager = ServoManageCtl::GetInstance();
    const auto open = [&](int nMaxBlock) {
        pManager->CloseServo();
        {
            QSettings ini(QStringLiteral("sysConfig.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("ServoInfo/MaxBlock"), nMaxBlock);
            if (!strCan.isEmpty()) {
                ini.setValue(QStringLiteral("Can/Backend"), strCan);
                ini.setValue(QStringLiteral("Can/VirtualServer"), strCanServer);
            }
        }
        pManager->SetCommMode(
            strCan.isEmpty() ? QStringLiteral("MODBUS") : QStringLiteral("CANBUS"));
        if (strCan.isEmpty() ? pManager->OpenServo(strPort, nBaud, 0)
                             : pManager->OpenServo(QString(), 1000, 0))
            return true;
        std::fprintf(stderr, "cannot open %s\n", qPrintable(strPort));
        return false;
    };
    if (!open(kMaxReadRegisters))
        return 1;

    ParamsConfig win;
    const int nPages = win.GetGroupPageCount();
    int nParams = 0;
    // The line's limit for a read plan: every byte at 10 bits (an 8-byte
    // request, a reply of 5 bytes plus two per register), and the standard's
    // 3.5-character silence before each request and before each reply.
    const double dSilence = ServoModbus::SilenceNs(nBaud) / 1e9;
    const auto limit = [&](int nMaxBlock, int& nRequests) {
        qint64 nBytes = 0;
        nRequests = 0;
        for (int i = 0; i < nPages; ++i) {
            QList<ReadItem> listItems;
            for (const STU_SERVO_PARAMS& p : win.GetGroupPage(i)->GetParams())
                listItems.append(ReadItem { p.strAddr, p.strType.Info().nRegisters });
            for (const ReadBlock& block : PlanReadBlocks(listItems, nMaxBlock)) {
                ++nRequests;
                nBytes += 8 + 5 + 2 * block.nRegisters;
            }
        }
        return double(nBytes) * 10.0 / nBaud + nRequests * 2.0 * dSilence;
    };
    for (int i = 0; i < nPages; ++i)
        nParams += win.GetGroupPage(i)->GetParams().size();
    if (strCan.isEmpty())
        std::printf("bench_params_readall: %d parameters in %d groups, %s, %s at %d bit/s, "
                    "turnaround %d ms\n",
            nParams, nPages, bScripted ? "scripted peer" : "servo-drive-sim",
            bPaced ? "paced" : "unpaced", nBaud, nTurnaroundMs);
    else
        std::printf("bench_params_readall: %d parameters in %d groups, servo-drive-sim on the "
                    "%s bus\n",
            nParams, nPages, qPrintable(strCan));

    // The window sums up each pass in a message box: closed at once.
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            pBox->done(QMessageBox::Ok);
    });
    boxCloser.start(5);

    int nFailedTotal = 0;
    // The median time of nRounds read-all passes; negative when one did not finish.
    const auto rounds = [&](const char* pszWay) {
        QList<double> listSeconds;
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
                std::fprintf(stderr, "%s round %d did not finish\n", pszWay, nRound + 1);
                return -1.0;
            }
            nFailedTotal += nParams - nRead;
            listSeconds.append(dSeconds);
            std::printf("%s round %d: %d read, %d failed, %.3f s\n", pszWay, nRound + 1, nRead,
                nParams - nRead, dSeconds);
        }
        std::sort(listSeconds.begin(), listSeconds.end());
        return listSeconds.at(listSeconds.size() / 2);
    };
    const auto report = [&](const char* pszWay, int nMaxBlock, double dMedian) {
        if (!strCan.isEmpty()) {
            std::printf("%s: %.3f s median of %d rounds, %.2f ms per parameter\n", pszWay, dMedian,
                nRounds, dMedian * 1e3 / nParams);
            return;
        }
        int nRequests = 0;
        const double dLimit = limit(nMaxBlock, nRequests);
        std::printf("%s: %.3f s median of %d rounds, %d requests, line limit %.3f s "
                    "(%.2f ms silences each), %.2f of the limit\n",
            pszWay, dMedian, nRounds, nRequests, dLimit, dSilence * 1e3, dLimit / dMedian);
    };

    const double dBlocks = rounds("block reads");
    if (dBlocks < 0 || !open(1))
        return 1;
    const double dSingles = rounds("single reads");
    pManager->CloseServo();
    sim.Stop();
    if (canSim.state() != QProcess::NotRunning) {
        canSim.terminate();
        if (!canSim.waitForFinished(3000))
            canSim.kill();
    }
    if (pPeer)
        pPeer->Stop();
    if (dSingles < 0)
        return 1;

    report("block reads", kMaxReadRegisters, dBlocks);
    report("single reads", 1, dSingles);
    std::printf("failed reads: %d\n", nFailedTotal);
    std::printf("block-speedup: %.2f\n", dSingles / dBlocks);
    return nFailedTotal == 0 ? 0 : 1;
}
