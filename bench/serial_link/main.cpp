// Throughput of the serial link: the manager issues single-register reads to a
// scripted drive over a pseudo-terminal pair.
//
//   bench_serial_link --baud B   the drive paces each answer as a real line at B
//                                bit/s would; last line: wire-efficiency (achieved
//                                rate / the line's limit)
//   bench_serial_link --unpaced  the drive answers at once; the same reads are
//                                made with libmodbus's RTU client against the same
//                                drive, the two taking turns in 8 rounds; last
//                                line: vs-libmodbus (our rate / libmodbus's rate)
//   bench_serial_link --sim --baud B
//                                as --baud, against the simulated drive
//                                (servo-drive-sim --pace) instead of the scripted one
//   --count N                    number of reads (default 2000)

#include "drivepeer.h"
#include "ptypair.h"
#include "servoframe.h"
#include "servomanagectl.h"
#include "servomodbus.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <modbus.h>

namespace {
constexpr quint16 kAddr = 0x2001;
constexpr quint16 kValue = 0x1234;
// Bytes on the line per read: 8-byte request, 7-byte reply.
constexpr int kLineBytes = 8 + 7;

struct Result
{
    int nOk = 0;
    int nFailed = 0;
    double dSeconds = 0;
    double Rate() const { return dSeconds > 0 ? nOk / dSeconds : 0; }
    void Add(const Result& r)
    {
        nOk += r.nOk;
        nFailed += r.nFailed;
        dSeconds += r.dSeconds;
    }
};

// All reads of a round queued at once, as a parameter page queues its rows;
// timed from the first frame handed to the link to the last reply.
Result RunManager(const QString& strPort, int nBaud, int nCount, quint16 nExpect = kValue)
{
    Result res;
    ServoManageCtl* m = ServoManageCtl::GetInstance();
    m->SetCommMode(QStringLiteral("MODBUS"));
    if (!m->OpenServo(strPort, nBaud, 0)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(strPort));
        return res;
    }
    static int s_page;
    const QByteArray baExpected = DrivePeer::ReadReply({ nExpect });
    QEventLoop loop;
    QElapsedTimer timer;
    QObject ctx;
    QObject::connect(m, &ServoManageCtl::sigSendData, &ctx, [&](const QByteArray&) {
        if (!timer.isValid())
            timer.start();
    });
    QObject::connect(
        m, &ServoManageCtl::sigSendParamsWin, &ctx, [&](void* p, STU_PARAM_CTL&, QByteArray& ba) {
            if (p != &s_page)
                return;
            if (ba == baExpected)
                ++res.nOk;
            else
                ++res.nFailed;
            if (res.nOk + res.nFailed == nCount) {
                res.dSeconds = timer.nsecsElapsed() / 1e9;
                loop.quit();
            }
        });
    STU_SERVO_CMD cmd;
    cmd.nWinType = WIN_PARAMS;
    cmd.pWidget = &s_page;
    for (int i = 0; i < nCount; ++i)
        m->AddServoCmd(cmd, QString::number(kAddr, 16), 1, FUNC_READ);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    m->CloseServo();
    // The worker closes the port before anyone else opens the line.
    QMetaObject::invokeMethod(
        m->SerialLink(), [] {}, Qt::BlockingQueuedConnection);
    return res;
}

Result RunLibmodbus(const QString& strPort, int nBaud, int nCount)
{
    Result res;
    modbus_t* ctx = modbus_new_rtu(strPort.toLocal8Bit().constData(), nBaud, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus cannot open %s\n", qPrintable(strPort));
        if (ctx)
            modbus_free(ctx);
        return res;
    }
    modbus_flush(ctx);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < nCount; ++i) {
        uint16_t nValue = 0;
        if (modbus_read_registers(ctx, kAddr, 1, &nValue) == 1 && nValue == kValue)
            ++res.nOk;
        else
            ++res.nFailed;
    }
    res.dSeconds = timer.nsecsElapsed() / 1e9;
    modbus_close(ctx);
    modbus_free(ctx);
    return res;
}

void Print(const char* pName, const Result& res)
{
    std::printf("%s: %d reads in %.3f s, %d failed, %.1f requests per second\n", pName, res.nOk,
        res.dSeconds, res.nFailed, res.Rate());
}

// Prints the paced figures; the last line is the wire efficiency.
int ReportPaced(const Result& ours, int nBaud)
{
    Print("manager", ours);
    if (ours.nOk == 0)
        return 1;
    // Each read: its bytes at 10 bits, and the standard's 3.5-character silence
    // before the request and before the reply.
    const double dBytesOnly = double(nBaud) / (kLineBytes * 10);
    const double dSilence = ServoModbus::SilenceNs(nBaud) / 1e9;
    const double dLimit = 1.0 / (1.0 / dBytesOnly + 2 * dSilence);
    std::printf(
        "line limit: %.1f requests per second (%d bytes x 10 bits and 2 silences of %.2f ms "
        "per read)\n",
        dLimit, kLineBytes, dSilence * 1e3);
    std::printf("byte-only limit: %.1f requests per second, byte-only efficiency: %.2f\n",
        dBytesOnly, ours.Rate() / dBytesOnly);
    std::printf("wire-efficiency: %.2f\n", ours.Rate() / dLimit);
    return 0;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int nBaud = 115200;
    int nCount = 2000;
    bool bUnpaced = false;
    bool bSim = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--baud" && i + 1 < args.size())
            nBaud = args[++i].toInt();
        else if (args[i] == "--count" && i + 1 < args.size())
            nCount = args[++i].toInt();
        else if (args[i] == "--unpaced")
            bUnpaced = true;
        else if (args[i] == "--sim")
            bSim = true;
        else {
            std::fprintf(stderr, "usage: %s [--baud B] [--unpaced | --sim] [--count N]\n", argv[0]);
            return 2;
        }
    }
    if (nBaud <= 0 || nCount <= 0) {
        std::fprintf(stderr, "baud and count must be positive\n");
        return 2;
    }

    if (bSim) {
        // The simulated drive of the build tree, paced at the same speed.
        if (qEnvironmentVariableIsEmpty("SERVO_BINARY_DIR"))
            qputenv("SERVO_BINARY_DIR", SERVO_BINARY_DIR);
        if (qEnvironmentVariableIsEmpty("SERVO_SOURCE_DIR"))
            qputenv("SERVO_SOURCE_DIR", SERVO_SOURCE_DIR);
        SimProcess sim;
        if (!sim.Start({ QStringLiteral("--pace"), QStringLiteral("--baud"), QString::number(nBaud),
                QStringLiteral("--still") })) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.Error()));
            return 1;
        }
        std::printf(
            "bench_serial_link: %d single-register reads, servo-drive-sim paced at %d bit/s\n",
            nCount, nBaud);
        // Register 2001 of the bundled model holds its default, 0.
        return ReportPaced(RunManager(sim.PortPath(), nBaud, nCount, 0), nBaud);
    }

    PtyPair pty;
    if (!pty.IsValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    DrivePeer peer(pty);
    peer.SetRegister(kAddr, kValue);
    peer.SetBaud(bUnpaced ? 0 : nBaud);

    std::printf("bench_serial_link: %d single-register reads, %s\n", nCount,
        bUnpaced ? "unpaced" : qPrintable(QStringLiteral("paced at %1 bit/s").arg(nBaud)));
    if (!bUnpaced) {
        return ReportPaced(RunManager(pty.SlavePath(), nBaud, nCount), nBaud);
    }
    // Both masters take turns in rounds, so that both meet the same machine load.
    Result ours, ref;
    const int nRounds = qMin(nCount, 8);
    for (int i = 0; i < nRounds; ++i) {
        const int nThis = nCount / nRounds + (i < nCount % nRounds ? 1 : 0);
        ours.Add(RunManager(pty.SlavePath(), nBaud, nThis));
        ref.Add(RunLibmodbus(pty.SlavePath(), nBaud, nThis));
    }
    Print("manager", ours);
    Print("libmodbus", ref);
    if (ours.nOk == 0 || ref.nOk == 0)
        return 1;
    std::printf("vs-libmodbus: %.2f\n", ours.Rate() / ref.Rate());
    return 0;
}
