// Starts the tool as a user would (main window, no link open, headless) and
// measures the CPU time it uses at rest: user and system time from
// /proc/PID/stat over a sampling window, after the start-up has settled.
//
//   bench_idle_cpu [--seconds S] [--settle S] [--program PATH]
//
// Prints the CPU seconds used and, last, idle-cpu-percent: the share of one
// core the tool used over the window.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

// utime + stime of a process in seconds; negative when it cannot be read.
double CpuSeconds(qint64 nPid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(nPid));
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray baStat = file.readAll();
    // The command name may hold blanks: fields are counted after its closing parenthesis.
    const int nClose = baStat.lastIndexOf(')');
    if (nClose < 0)
        return -1.0;
    const QList<QByteArray> listFields = baStat.mid(nClose + 2).split(' ');
    // Fields 14 and 15 of the line (utime, stime) are 11 and 12 after the name.
    if (listFields.size() < 13)
        return -1.0;
    const double dTicks = double(listFields.at(11).toLongLong() + listFields.at(12).toLongLong());
    return dTicks / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double dSeconds = 30.0;
    double dSettle = 3.0;
    QString strProgram = QStringLiteral(SERVO_TOOL_PROGRAM);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size())
            dSeconds = args[++i].toDouble();
        else if (args[i] == "--settle" && i + 1 < args.size())
            dSettle = args[++i].toDouble();
        else if (args[i] == "--program" && i + 1 < args.size())
            strProgram = args[++i];
        else {
            std::fprintf(
                stderr, "usage: %s [--seconds S] [--settle S] [--program PATH]\n", argv[0]);
            return 2;
        }
    }
    if (dSeconds <= 0 || dSettle < 0) {
        std::fprintf(stderr, "seconds must be positive\n");
        return 2;
    }

    // A working folder of its own: no remembered connection, no settings of a user.
    QTemporaryDir dir;
    QProcess tool;
    tool.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(strProgram, QStringList());
    if (!tool.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(strProgram),
            qPrintable(tool.errorString()));
        return 1;
    }
    const qint64 nPid = tool.processId();
    QThread::msleep(qRound64(dSettle * 1000));
    const double dStart = CpuSeconds(nPid);
    QElapsedTimer timer;
    timer.start();
    QThread::msleep(qRound64(dSeconds * 1000));
    const double dEnd = CpuSeconds(nPid);
    const double dWall = timer.nsecsElapsed() / 1e9;
    const bool bRunning = tool.state() == QProcess::Running;
    tool.terminate();
    if (!tool.waitForFinished(3000)) {
        tool.kill();
        tool.waitForFinished(1000);
    }
    if (!bRunning || dStart < 0 || dEnd < 0) {
        std::fprintf(stderr, "the tool did not keep running (%s)\n", qPrintable(strProgram));
        return 1;
    }
    std::printf("bench_idle_cpu: %s, no link open, %.1f s after a %.1f s start\n",
        qPrintable(strProgram), dWall, dSettle);
    std::printf("cpu seconds: %.3f over %.1f s\n", dEnd - dStart, dWall);
    std::printf("idle-cpu-percent: %.3f\n", 100.0 * (dEnd - dStart) / dWall);
    return 0;
}
