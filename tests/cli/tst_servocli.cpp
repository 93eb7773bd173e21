// servo-cli run as a process against servo-drive-sim: each command, its
// refusals with their exit codes, and one job on several drives at once.
#include "canplugin.h"
#include "ptypair.h"
#include "servoframe.h"
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <termios.h>

namespace {

// Result of one servo-cli run. Run sets nExit to -1 when the process did not exit normally, for
// example when it crashed or was killed after the time-out. No row here expects -1; the expected
// codes are 0 to 3.
struct CliRun
{
    int nExit = -1;
    QString strOut;
    QString strErr;

    // The last JSON line of standard output.
    QJsonObject Json() const
    {
        // Splitting with SkipEmptyParts drops the trailing newline, so the last element is the
        // final printed line. With one line per drive plus a summary, as in severalDrivesAtOnce,
        // this picks the summary. Empty output or a last line that is not a JSON object gives an
        // empty object, so later value() lookups fail their comparisons instead of crashing.
        const QStringList listLines = strOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return listLines.isEmpty() ? QJsonObject()
                                   : QJsonDocument::fromJson(listLines.last().toUtf8()).object();
    }
};

// The binary's folder comes from the SERVO_BINARY_DIR environment variable; initTestCase fails
// with the resulting path when no file is there.
QString CliProgram()
{
    return QString::fromLocal8Bit(qgetenv("SERVO_BINARY_DIR")) + QStringLiteral("/servo-cli");
}

} // namespace

// Each test starts its own simulator or pseudo-terminal. All tests share the temporary folder
// m_dir, both for their files and as the default working directory, so each test uses file names
// of its own.
class TestServoCli : public QObject
{
    Q_OBJECT

private:
    // Runs servo-cli in a folder without sysConfig.ini, on the bundled model.
    CliRun Run(const QStringList& listArgs, const QString& strLang = QStringLiteral("C.UTF-8"),
        const QString& strWorkDir = QString())
    {
        // QProcess is used synchronously here; Run returns only after servo-cli has ended or been
        // killed.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed to let strLang
        // alone pick the message language. The English rows of usageAndHelp depend on this.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), strLang);
        process.setProcessEnvironment(env);
        // An explicit folder is passed only by canLinkWritesAndRefusesWideValues, whose folder
        // holds the sysConfig.ini for the CAN backend.
        process.setWorkingDirectory(strWorkDir.isEmpty() ? m_dir.path() : strWorkDir);
        // The model option is placed before the caller's arguments, so every command and its
        // options follow it.
        process.start(CliProgram(),
            QStringList { QStringLiteral("--model"), SimProcess::BundledModel() } + listArgs);
        // Closing standard input at once means anything servo-cli tries to read from it meets end
        // of input instead of blocking until the time-out.
        process.closeWriteChannel();
        CliRun run;
        // After two minutes the process is killed and reaped. The exit status is then CrashExit,
        // so nExit below becomes -1.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        run.nExit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Both streams are read only after the process has finished, so each string holds the
        // complete output.
        run.strOut = QString::fromUtf8(process.readAllStandardOutput());
        run.strErr = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Adds the simulator's serial path and a time-out ahead of the caller's arguments. Tests that
    // need no drive or several ports call Run directly.
    CliRun RunOn(const SimProcess& sim, const QStringList& listArgs)
    {
        // A generous time-out: a loaded machine must not fail the drive.
        return Run(QStringList { QStringLiteral("--port"), sim.PortPath(),
                       QStringLiteral("--timeout"), QStringLiteral("3000") }
            + listArgs);
    }

    // The shown value of one parameter as servo-cli reads it.
    QString Value(const SimProcess& sim, const QString& strId)
    {
        // Runs a separate servo-cli process, so each read-back goes through the drive again rather
        // than reusing output of an earlier run.
        const CliRun run = RunOn(sim,
            { QStringLiteral("--json"), QStringLiteral("params"), QStringLiteral("get"), strId });
        // Walks params[0].value. Any missing step yields an empty string, which makes the caller's
        // QCOMPARE fail and show what was read.
        return run.Json()
            .value(QStringLiteral("params"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("value"))
            .toString();
    }

    // One folder for the whole test object. QTemporaryDir removes it with its contents when the
    // object is destroyed.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // The message shows the path that was looked up, so a wrong SERVO_BINARY_DIR is visible in
        // the log.
        QVERIFY2(QFileInfo::exists(CliProgram()), qPrintable(CliProgram()));
        QVERIFY(m_dir.isValid());
    }

    void infoReportsModelAndDriveAnswer()
    {
        // The simulator is started with an active alarm. The test checks that the code comes back
        // unchanged and that the first alarm text is the one the model gives for that code.
        SimProcess sim;
        QVERIFY2(sim.Start({ QStringLiteral("--alarm"), QStringLiteral("0x0201") }),
            qPrintable(sim.Error()));
        const CliRun run = RunOn(sim, { QStringLiteral("--json"), QStringLiteral("info") });
        QCOMPARE(run.nExit, 0);
        const QJsonObject json = run.Json();
        QCOMPARE(json.value(QStringLiteral("model")).toString(), QStringLiteral("TV-S200"));
        QCOMPARE(json.value(QStringLiteral("alarm_code")).toInt(), 0x0201);
        QCOMPARE(json.value(QStringLiteral("alarm")).toArray().at(0).toString(),
            QStringLiteral("过流1"));
    }

    void setWritesChecksAndReadsBack()
    {
        // A single set command writes four parameters. Each one is then read back by a separate
        // get run.
        SimProcess sim;
        QVERIFY2(sim.Start(), qPrintable(sim.Error()));
        // Shown units with a coefficient, a choice by its text, a choice by its raw value.
        const CliRun run = RunOn(sim,
            { QStringLiteral("params"), QStringLiteral("set"), QStringLiteral("P0.07=3.5"),
                QStringLiteral("P0.01=速度模式"), QStringLiteral("P0.02=1"),
                QStringLiteral("P0.12=8388608") });
        QVERIFY2(run.nExit == 0, qPrintable(run.strErr));
        // The shown value is printed with two decimals and its unit, so the input 3.5 appears as
        // 3.50 both here and in the read-back below.
        QVERIFY2(run.strOut.contains(QStringLiteral("P0.07 电机额定电流 = 3.50 A")),
            qPrintable(run.strOut));
        QCOMPARE(Value(sim, QStringLiteral("P0.07")), QStringLiteral("3.50"));
        QCOMPARE(Value(sim, QStringLiteral("P0.01")), QStringLiteral("速度模式"));
        // P0.02 was set by its raw value 1 but reads back as the text of that choice.
        QCOMPARE(Value(sim, QStringLiteral("P0.02")), QStringLiteral("正转为顺时针(CW)"));
        // 8388608 is 2^23 and needs more than 16 bits. Over the serial link it round-trips whole,
        // unlike the CAN case in canLinkWritesAndRefusesWideValues.
        QCOMPARE(Value(sim, QStringLiteral("P0.12")), QStringLiteral("8388608"));
    }

    // Columns: the extra pairs, the expected exit code, and text that must appear on standard
    // error. Value refusals exit with 1, while a malformed pair is a usage error and exits with 2.
    void setRefusalsWriteNothing_data()
    {
        QTest::addColumn<QStringList>("listPairs");
        QTest::addColumn<int>("nExit");
        QTest::addColumn<QString>("strSays");
        // Each case carries a good value for P0.06 too: it must not be written.
        QTest::newRow("above max")
            << QStringList { QStringLiteral("P0.05=6001") } << 1 << QStringLiteral("超出范围");
        QTest::newRow("below min")
            << QStringList { QStringLiteral("P0.07=0") } << 1 << QStringLiteral("超出范围");
        // The saved CSV shows 0 to 6 as P0.01's limits, yet the row expects the not-a-choice
        // message rather than the range message.
        QTest::newRow("not a choice")
            << QStringList { QStringLiteral("P0.01=7") } << 1 << QStringLiteral("不是可选的取值");
        QTest::newRow("no such text")
            << QStringList { QStringLiteral("P0.05=fast") } << 1 << QStringLiteral("无法换算");
        QTest::newRow("unknown id")
            << QStringList { QStringLiteral("P9.99=1") } << 1 << QStringLiteral("P9.99");
        // A pair without "=" is rejected as a usage error with exit code 2, before any value is
        // judged.
        QTest::newRow("no value") << QStringList { QStringLiteral("P0.05") } << 2
                                  << QStringLiteral("编号=值");
    }
    void setRefusalsWriteNothing()
    {
        QFETCH(QStringList, listPairs);
        QFETCH(int, nExit);
        QFETCH(QString, strSays);
        SimProcess sim;
        QVERIFY2(sim.Start(), qPrintable(sim.Error()));
        // P0.06=4000 comes first and is valid on its own. It must still not be written when a
        // later pair is refused, so all pairs are checked before any write.
        const CliRun run = RunOn(sim,
            QStringList {
                QStringLiteral("params"), QStringLiteral("set"), QStringLiteral("P0.06=4000") }
                + listPairs);
        QCOMPARE(run.nExit, nExit);
        QVERIFY2(run.strErr.contains(strSays), qPrintable(run.strErr));
        // Empty standard output means not even a partial success line was printed.
        QVERIFY(run.strOut.isEmpty());
        // 5000 is P0.06's value on a fresh simulator, as the saved CSV also shows, so an unchanged
        // read-back proves nothing was written.
        QCOMPARE(Value(sim, QStringLiteral("P0.06")), QStringLiteral("5000"));
    }

    void noDriveIsALinkFailure_data()
    {
        // Two ways to have no drive: a path that does not exist, and the slave side of a
        // pseudo-terminal on which nobody ever answers.
        QTest::addColumn<bool>("bSilentPort");
        QTest::newRow("no port") << false;
        QTest::newRow("port without drive") << true;
    }
    void noDriveIsALinkFailure()
    {
        QFETCH(bool, bSilentPort);
        PtyPair pty;
        QVERIFY(pty.IsValid());
        const QString strPort
            = bSilentPort ? pty.SlavePath() : m_dir.path() + QStringLiteral("/no-such-port");
        const QString strFile = m_dir.path() + QStringLiteral("/nodrive.csv");
        // The short time-out lets the silent-port row fail quickly. The save command is chosen so
        // that the test can also check that no file appears.
        const CliRun run = Run({ QStringLiteral("--port"), strPort, QStringLiteral("--timeout"),
            QStringLiteral("100"), QStringLiteral("--json"), QStringLiteral("params"),
            QStringLiteral("save"), strFile });
        QCOMPARE(run.nExit, 3);
        // The default true means a missing "ok" key also fails; only an explicit false passes.
        QCOMPARE(run.Json().value(QStringLiteral("ok")).toBool(true), false);
        QVERIFY(!run.Json().value(QStringLiteral("error")).toString().isEmpty());
        QVERIFY(!QFile::exists(strFile));
    }

    void saveThenLoadWithDryRunAndReadBack()
    {
        SimProcess sim;
        QVERIFY2(sim.Start(), qPrintable(sim.Error()));
        const QString strFile = m_dir.path() + QStringLiteral("/drive.csv");
        CliRun run = RunOn(sim, { QStringLiteral("params"), QStringLiteral("save"), strFile });
        QCOMPARE(run.nExit, 0);
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString strText = QString::fromLocal8Bit(file.readAll());
        file.close();
        // The file starts with a header row. Each later row holds the id, name, address, type,
        // minimum, maximum, coefficient, unit and then two value fields.
        QVERIFY(strText.startsWith(QStringLiteral("标签,")));
        QVERIFY(strText.contains(
            QStringLiteral("P0.05,电机额定转速,2005,U16,100,6000,1,rpm,3000,3000\n")));

        // The file now asks for 2500 rpm; a dry run shows it and writes nothing.
        strText.replace(QStringLiteral("P0.05,电机额定转速,2005,U16,100,6000,1,rpm,3000,"),
            QStringLiteral("P0.05,电机额定转速,2005,U16,100,6000,1,rpm,2500,"));
        // Truncate rewrites the whole file, so the edited text fully replaces what save wrote.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(strText.toLocal8Bit());
        file.close();
        run = RunOn(sim,
            { QStringLiteral("params"), QStringLiteral("load"), strFile,
                QStringLiteral("--dry-run") });
        QCOMPARE(run.nExit, 0);
        // The dry run prints the drive's current value on the left and the file's value on the
        // right. The read-back below confirms that the drive still holds 3000.
        QVERIFY2(run.strOut.startsWith(QStringLiteral("P0.05 电机额定转速: 3000 -> 2500\n")),
            qPrintable(run.strOut));
        QCOMPARE(Value(sim, QStringLiteral("P0.05")), QStringLiteral("3000"));

        run = RunOn(sim,
            { QStringLiteral("--json"), QStringLiteral("params"), QStringLiteral("load"),
                strFile });
        QCOMPARE(run.nExit, 0);
        // Loading reports how many parameters it wrote and how many it read back matching; here
        // the two must be equal.
        QCOMPARE(run.Json().value(QStringLiteral("verified")).toInt(),
            run.Json().value(QStringLiteral("count")).toInt());
        QCOMPARE(Value(sim, QStringLiteral("P0.05")), QStringLiteral("2500"));

        // One line out of range: nothing of the file is written.
        strText.replace(QStringLiteral(",rpm,2500,"), QStringLiteral(",rpm,9999,"));
        strText.replace(QStringLiteral("P0.06,电机最高转速,2006,U16,100,7000,1,rpm,5000,"),
            QStringLiteral("P0.06,电机最高转速,2006,U16,100,7000,1,rpm,4000,"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(strText.toLocal8Bit());
        file.close();
        run = RunOn(sim, { QStringLiteral("params"), QStringLiteral("load"), strFile });
        QCOMPARE(run.nExit, 1);
        QVERIFY2(run.strErr.contains(QStringLiteral("超出范围")), qPrintable(run.strErr));
        // P0.06 still reading 5000 shows that a single bad row stops the whole file before any row
        // is written.
        QCOMPARE(Value(sim, QStringLiteral("P0.06")), QStringLiteral("5000"));

        // A file that is not there.
        run = RunOn(sim,
            { QStringLiteral("params"), QStringLiteral("load"),
                m_dir.path() + QStringLiteral("/missing.csv") });
        // A missing file is refused with 1, not with the usage code 2.
        QCOMPARE(run.nExit, 1);
    }

    void compareWithFileAndDefaults()
    {
        SimProcess sim;
        QVERIFY2(sim.Start(), qPrintable(sim.Error()));
        const QString strFile = m_dir.path() + QStringLiteral("/ref.csv");
        QCOMPARE(
            RunOn(sim, { QStringLiteral("params"), QStringLiteral("save"), strFile }).nExit, 0);
        // On a fresh simulator the drive equals both the file it just saved and the model
        // defaults, so both comparisons exit with 0.
        CliRun run = RunOn(sim, { QStringLiteral("params"), QStringLiteral("compare"), strFile });
        QCOMPARE(run.nExit, 0);
        run = RunOn(sim,
            { QStringLiteral("params"), QStringLiteral("compare"), QStringLiteral("--defaults") });
        QCOMPARE(run.nExit, 0);

        QCOMPARE(RunOn(sim,
                     { QStringLiteral("params"), QStringLiteral("set"),
                         QStringLiteral("P0.01=转矩模式") })
                     .nExit,
            0);
        // Both references hold the same old P0.01 text, so one loop checks both. Exit code 1 here
        // means the comparison found differences.
        for (const QString& strRef : { strFile, QStringLiteral("--defaults") }) {
            run = RunOn(sim,
                { QStringLiteral("--json"), QStringLiteral("params"), QStringLiteral("compare"),
                    strRef });
            QCOMPARE(run.nExit, 1);
            const QJsonArray diffs = run.Json().value(QStringLiteral("differences")).toArray();
            QCOMPARE(diffs.size(), 1);
            QCOMPARE(diffs.at(0).toObject().value(QStringLiteral("drive")).toString(),
                QStringLiteral("转矩模式"));
            QCOMPARE(diffs.at(0).toObject().value(QStringLiteral("reference")).toString(),
                QStringLiteral("位置模式"));
        }

        // A drive that refuses to give P0.10: the comparison cannot say equal.
        SimProcess refusing;
        // The addresses follow 0x2000 plus the parameter index (P0.01 is 2001, P0.05 is 2005), so
        // 200AH is P0.10's register.
        QVERIFY2(refusing.Start({ QStringLiteral("--exception"), QStringLiteral("200AH") }),
            qPrintable(refusing.Error()));
        run = RunOn(refusing, { QStringLiteral("params"), QStringLiteral("compare"), strFile });
        // A refused read ends the comparison with the link-failure code 3, not with 0 or 1, and
        // the message names the parameter.
        QCOMPARE(run.nExit, 3);
        QVERIFY2(run.strErr.contains(QStringLiteral("P0.10")), qPrintable(run.strErr));
    }

    void canLinkWritesAndRefusesWideValues()
    {
        SKIP_WITHOUT_CAN_PLUGIN("virtualcan");
        // The simulated drive on Qt's virtual CAN bus, reached through the
        // adapter settings of sysConfig.ini in the working directory.
        QTcpServer probe;
        // Listening on port 0 lets the system choose a free port. That port is closed again and
        // handed to the simulator as the virtual CAN server.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString strServer = QStringLiteral("tcp://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        QProcess sim;
        // Merged channels let the ready line be found whether the simulator prints it on standard
        // output or standard error.
        sim.setProcessChannelMode(QProcess::MergedChannels);
        sim.start(SimProcess::Program(),
            { QStringLiteral("--model"), SimProcess::BundledModel(), QStringLiteral("--can"),
                QStringLiteral("virtualcan"), QStringLiteral("--can-server"), strServer });
        QString strSimOut;
        QDeadlineTimer deadline(5000);
        // Output is collected in 100 ms steps for up to five seconds, so a ready line split across
        // two reads is still found.
        while (!deadline.hasExpired() && !strSimOut.contains(QStringLiteral("CAN virtualcan"))) {
            sim.waitForReadyRead(100);
            strSimOut += QString::fromLocal8Bit(sim.readAll());
        }
        QVERIFY2(strSimOut.contains(QStringLiteral("CAN virtualcan")), qPrintable(strSimOut));
        const QString strDir = m_dir.path() + QStringLiteral("/can");
        QVERIFY(QDir().mkpath(strDir));
        // The ini file is written into a subfolder, so the other tests keep running in a folder
        // without one. It names the backend and the server; the command line gives only the
        // channel.
        QFile ini(strDir + QStringLiteral("/sysConfig.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Can]\nBackend=virtualcan\nVirtualServer=" + strServer.toUtf8() + "\n");
        ini.close();
        const auto can = [&](const QStringList& listArgs) {
            return Run(
                QStringList { QStringLiteral("--can"), QStringLiteral("Can0"),
                    QStringLiteral("--bitrate"), QStringLiteral("1000"),
                    QStringLiteral("--timeout"), QStringLiteral("3000"), QStringLiteral("--json") }
                    + listArgs,
                QStringLiteral("C.UTF-8"), strDir);
        };
        // Runs in strDir, so servo-cli reads the CAN settings from the ini file written above.
        CliRun run = can(
            { QStringLiteral("params"), QStringLiteral("set"), QStringLiteral("P0.05=2345") });
        QVERIFY2(run.nExit == 0, qPrintable(run.strErr));
        // A 32-bit value the CAN request cannot carry whole: nothing is written.
        run = can({ QStringLiteral("params"), QStringLiteral("set"), QStringLiteral("P0.05=2000"),
            QStringLiteral("P0.12=8388608") });
        // P0.05=2000 is valid on its own, but the pair with the wide value makes the whole set
        // fail, so the read-back below must still show 2345.
        QCOMPARE(run.nExit, 1);
        run = can({ QStringLiteral("params"), QStringLiteral("get"), QStringLiteral("P0.05") });
        QCOMPARE(run.Json()
                     .value(QStringLiteral("params"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("value"))
                     .toString(),
            QStringLiteral("2345"));
        // The simulator is a plain QProcess here, so it has to be stopped by hand.
        sim.terminate();
        sim.waitForFinished(3000);
    }

    void stationAndFramingReachTheLine()
    {
        // A drive at station 5 on an odd-parity line with two stop bits, played
        // on the far end of a pseudo-terminal (which keeps the odd flag and the
        // stop bits, and clears the parity enable itself): it answers every
        // one-register read from station 5.
        PtyPair pty;
        QVERIFY(pty.IsValid());
        // servo-cli is started directly rather than through Run, because Run blocks until exit
        // while this test must answer on the line meanwhile.
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(m_dir.path());
        cli.start(CliProgram(),
            { QStringLiteral("--model"), SimProcess::BundledModel(), QStringLiteral("--port"),
                pty.SlavePath(), QStringLiteral("--station"), QStringLiteral("5"),
                QStringLiteral("--parity"), QStringLiteral("odd"), QStringLiteral("--stopbits"),
                QStringLiteral("2"), QStringLiteral("--timeout"), QStringLiteral("2000"),
                QStringLiteral("--json"), QStringLiteral("info") });
        QByteArray baSeen;
        QByteArray baPending;
        bool bFramingSeen = false;
        QDeadlineTimer deadline(20000);
        // Each pass reads what is available on the master side and gives servo-cli a moment to
        // finish. The buffer then yields one 8-byte request at a time: station, function, two
        // address bytes, two count bytes and two CRC bytes.
        while (!deadline.hasExpired() && cli.state() != QProcess::NotRunning) {
            baPending += pty.Read(100);
            cli.waitForFinished(10);
            if (baPending.size() < 8)
                continue;
            const QByteArray baRequest = baPending.left(8);
            baPending.remove(0, 8);
            baSeen += baRequest;
            // The line settings are read again at every request, so bFramingSeen reflects the
            // settings in force at the last request answered.
            termios tio {};
            QCOMPARE(tcgetattr(pty.MasterFd(), &tio), 0);
            bFramingSeen = (tio.c_cflag & PARODD) && (tio.c_cflag & CSTOPB);
            // Every request must carry a valid CRC and be addressed to station 5.
            QVERIFY2(CheckCrc16(baRequest), baRequest.toHex(' ').constData());
            QCOMPARE(int(quint8(baRequest.at(0))), 5);
            // The reply is station 5, function 3, byte count 2, and a register value of 0000,
            // followed by the CRC. servo-cli therefore reports alarm_code 0.
            QByteArray baReply = QByteArray::fromHex("0503020000");
            AppendCrc16(baReply);
            QVERIFY(pty.Write(baReply));
        }
        cli.waitForFinished(5000);
        QCOMPARE(cli.state(), QProcess::NotRunning);
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        // At least 16 bytes means at least two requests were served.
        QVERIFY(baSeen.size() >= 16);
        QVERIFY(bFramingSeen);
        QVERIFY(cli.readAllStandardOutput().contains("\"alarm_code\":0"));
    }

    void saveCheckedOnly()
    {
        SimProcess sim;
        QVERIFY2(sim.Start(), qPrintable(sim.Error()));
        const QString strFile = m_dir.path() + QStringLiteral("/two.csv");
        // The ids are given as P0.12 and then P0.01. The file holds the header and exactly these
        // two rows, with P0.01 first, so the rows do not follow the order given.
        const CliRun run = RunOn(sim,
            { QStringLiteral("params"), QStringLiteral("save"), strFile,
                QStringLiteral("--checked-only"), QStringLiteral("P0.12,P0.01") });
        QCOMPARE(run.nExit, 0);
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList listLines
            = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(listLines.size(), 3);
        // In this row the choice appears as its text in the first value field and as 0 in the
        // last.
        QVERIFY(listLines.at(1).startsWith(
            QStringLiteral("P0.01,控制模式选择,2001,U16,0,6,1,,位置模式,0")));
        QVERIFY(listLines.at(2).startsWith(QStringLiteral("P0.12,")));
    }

    void alarmResetClearAndHistory()
    {
        SimProcess sim;
        // The simulator starts with an active alarm, which should also be the newest entry of the
        // ten-entry history.
        QVERIFY2(sim.Start({ QStringLiteral("--alarm"), QStringLiteral("0x0400") }),
            qPrintable(sim.Error()));
        CliRun run = RunOn(sim,
            { QStringLiteral("--json"), QStringLiteral("alarm"), QStringLiteral("--history") });
        QCOMPARE(run.nExit, 0);
        QJsonObject json = run.Json();
        QCOMPARE(json.value(QStringLiteral("alarm_code")).toInt(), 0x0400);
        const QJsonArray history = json.value(QStringLiteral("history")).toArray();
        QCOMPARE(history.size(), 10);
        QCOMPARE(history.at(0).toObject().value(QStringLiteral("code")).toInt(), 0x0400);
        QCOMPARE(history.at(0).toObject().value(QStringLiteral("alarm")).toArray().at(0).toString(),
            QStringLiteral("主电路过压"));

        // Reset and clear in one call leave no active alarm and a zero code in the first history
        // entry.
        run = RunOn(sim,
            { QStringLiteral("--json"), QStringLiteral("alarm"), QStringLiteral("--reset"),
                QStringLiteral("--clear"), QStringLiteral("--history") });
        QCOMPARE(run.nExit, 0);
        json = run.Json();
        QCOMPARE(json.value(QStringLiteral("alarm_code")).toInt(), 0);
        QCOMPARE(json.value(QStringLiteral("history"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QStringLiteral("code"))
                     .toInt(),
            0);
    }

    void scopeRecordWritesCsv()
    {
        SimProcess sim;
        QVERIFY2(sim.Start(), qPrintable(sim.Error()));
        const QString strFile = m_dir.path() + QStringLiteral("/scope.csv");
        // Two channels are chosen by name, with period 10 and one second of recording.
        CliRun run = RunOn(sim,
            { QStringLiteral("scope"), QStringLiteral("record"), QStringLiteral("--channels"),
                QStringLiteral("速度指令,位置反馈"), QStringLiteral("--period"),
                QStringLiteral("10"), QStringLiteral("--seconds"), QStringLiteral("1"),
                QStringLiteral("--out"), strFile });
        QCOMPARE(run.nExit, 0);
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList listLines
            = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(listLines.first(), QStringLiteral("time_ms,速度指令,位置反馈"));
        QVERIFY2(listLines.size() > 20, qPrintable(QString::number(listLines.size())));
        // Row i must start with time (i - 1), so the time column rises by exactly 1 per row from
        // 0. Both channel cells must parse as numbers.
        for (int i = 1; i < listLines.size(); ++i) {
            const QStringList listCells = listLines.at(i).split(QLatin1Char(','));
            QCOMPARE(listCells.size(), 3);
            QCOMPARE(listCells.at(0).toDouble(), (i - 1) * 1.0);
            bool bOk = false;
            listCells.at(1).toDouble(&bOk);
            QVERIFY(bOk);
            listCells.at(2).toDouble(&bOk);
            QVERIFY(bOk);
        }

        run = RunOn(sim,
            { QStringLiteral("scope"), QStringLiteral("record"), QStringLiteral("--channels"),
                QStringLiteral("无此通道"), QStringLiteral("--period"), QStringLiteral("10"),
                QStringLiteral("--seconds"), QStringLiteral("1"), QStringLiteral("--out"),
                strFile });
        // An unknown channel name is refused with exit code 1.
        QCOMPARE(run.nExit, 1);
    }

    void firmwareThroughTheBootLoader()
    {
        SimProcess sim;
        QVERIFY2(sim.Start(), qPrintable(sim.Error()));
        const QString strImage = m_dir.path() + QStringLiteral("/image.bin");
        QByteArray baImage;
        // Each byte is i * 7 cut to eight bits, so the values wrap: i = 37 gives 259, stored as 3.
        // This gives the image varied content.
        for (int i = 0; i < 3000; ++i)
            baImage.append(char(i * 7));
        QFile image(strImage);
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(baImage);
        image.close();
        const CliRun run = RunOn(
            sim, { QStringLiteral("firmware"), strImage, QStringLiteral("--enter-bootloader") });
        QVERIFY2(run.nExit == 0, qPrintable(run.strErr));
        // The simulator stores the received image under its own folder with the same file name,
        // and it must match byte for byte.
        QFile received(sim.FirmwareDir() + QStringLiteral("/image.bin"));
        QVERIFY(received.open(QIODevice::ReadOnly));
        QCOMPARE(received.readAll(), baImage);
    }

    void selftestPasses()
    {
        // Runs without any port.
        const CliRun run = Run({ QStringLiteral("selftest") });
        QVERIFY2(run.nExit == 0, qPrintable(run.strOut + run.strErr));
        QVERIFY(run.strOut.contains(QStringLiteral("自检通过")));
    }

    void severalDrivesAtOnce()
    {
        // Three simulators each add a --port pair. The global options and the command follow once
        // and apply to every port.
        SimProcess aSims[3];
        QStringList listArgs;
        for (SimProcess& sim : aSims) {
            QVERIFY2(sim.Start(), qPrintable(sim.Error()));
            listArgs << QStringLiteral("--port") << sim.PortPath();
        }
        // A fourth port without a drive fails on its own.
        const QString strDead = m_dir.path() + QStringLiteral("/dead");
        // The dead path is listed last, so its result comes fourth.
        listArgs << QStringLiteral("--port") << strDead << QStringLiteral("--timeout")
                 << QStringLiteral("3000") << QStringLiteral("--json") << QStringLiteral("params")
                 << QStringLiteral("set") << QStringLiteral("P0.05=2200");
        // The overall exit code is 3 although three drives succeeded: one failed port sets the
        // code for the whole run.
        const CliRun run = Run(listArgs);
        QCOMPARE(run.nExit, 3);
        const QStringList listLines = run.strOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Five lines: one JSON line per port, in the order given, and then the summary that Json()
        // picks.
        QCOMPARE(listLines.size(), 5);
        for (int i = 0; i < 4; ++i) {
            const QJsonObject json = QJsonDocument::fromJson(listLines.at(i).toUtf8()).object();
            QCOMPARE(json.value(QStringLiteral("port")).toString(),
                i < 3 ? aSims[i].PortPath() : strDead);
            QCOMPARE(json.value(QStringLiteral("exit")).toInt(), i < 3 ? 0 : 3);
        }
        const QJsonObject summary = run.Json().value(QStringLiteral("summary")).toObject();
        QCOMPARE(summary.value(QStringLiteral("ok")).toInt(), 3);
        QCOMPARE(summary.value(QStringLiteral("failed")).toInt(), 1);
        for (SimProcess& sim : aSims)
            QCOMPARE(Value(sim, QStringLiteral("P0.05")), QStringLiteral("2200"));

        // Several drives saving to one file would overwrite each other.
        const CliRun clash = Run({ QStringLiteral("--port"), aSims[0].PortPath(),
            QStringLiteral("--port"), aSims[1].PortPath(), QStringLiteral("params"),
            QStringLiteral("save"), m_dir.path() + QStringLiteral("/one.csv") });
        // Saving two drives to one file is refused as a usage error with code 2.
        QCOMPARE(clash.nExit, 2);
        const CliRun twice = Run({ QStringLiteral("--port"), aSims[0].PortPath(),
            QStringLiteral("--port"), aSims[0].PortPath(), QStringLiteral("info") });
        // The same port given twice is likewise a usage error with code 2.
        QCOMPARE(twice.nExit, 2);
    }

    void usageAndHelp_data()
    {
        // Successful runs print to standard output and usage errors to standard error;
        // usageAndHelp picks the stream by the expected code.
        QTest::addColumn<QStringList>("listArgs");
        QTest::addColumn<QString>("strLang");
        QTest::addColumn<int>("nExit");
        QTest::addColumn<QString>("strSays");
        QTest::newRow("no command")
            << QStringList() << QStringLiteral("C.UTF-8") << 2 << QStringLiteral("缺少命令");
        QTest::newRow("unknown command")
            << QStringList { QStringLiteral("flash") } << QStringLiteral("C.UTF-8") << 2
            << QStringLiteral("未知命令");
        QTest::newRow("unknown command, English")
            << QStringList { QStringLiteral("flash") } << QStringLiteral("en_US.UTF-8") << 2
            << QStringLiteral("unknown command: flash");
        QTest::newRow("option of another command")
            << QStringList { QStringLiteral("info"), QStringLiteral("--dry-run") }
            << QStringLiteral("C.UTF-8") << 2 << QStringLiteral("--dry-run");
        QTest::newRow("bad station")
            << QStringList { QStringLiteral("--station"), QStringLiteral("300"),
                   QStringLiteral("info") }
            << QStringLiteral("en_US.UTF-8") << 2 << QStringLiteral("station must be 1 to 247");
        QTest::newRow("help, English")
            << QStringList { QStringLiteral("alarm"), QStringLiteral("--help") }
            << QStringLiteral("en_US.UTF-8") << 0 << QStringLiteral("Shows the current alarm");
        // Adds one help row per command, named after the command. Each row expects exit 0 and the
        // program name in the help text.
        for (const char* pCommand : { "info", "params", "alarm", "scope", "firmware", "selftest" })
            QTest::newRow(pCommand)
                << QStringList { QString::fromLatin1(pCommand), QStringLiteral("--help") }
                << QStringLiteral("C.UTF-8") << 0 << QStringLiteral("servo-cli");
    }
    void usageAndHelp()
    {
        QFETCH(QStringList, listArgs);
        QFETCH(QString, strLang);
        QFETCH(int, nExit);
        QFETCH(QString, strSays);
        const CliRun run = Run(listArgs, strLang);
        QCOMPARE(run.nExit, nExit);
        // The whole output of both streams is printed on failure, so a message sent to the wrong
        // stream is visible.
        QVERIFY2((nExit == 0 ? run.strOut : run.strErr).contains(strSays),
            qPrintable(run.strOut + run.strErr));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestServoCli)
#include "tst_servocli.moc"
