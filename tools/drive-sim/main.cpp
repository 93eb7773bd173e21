// servo-drive-sim: a simulated servo drive that answers the tool over a
// pseudo-terminal, a serial port or a CAN bus, from the registers of a
// description file.

#include "readblocks.h"
#include "servoconv.h"
#include "servodatactl.h"
#include "simcandrive.h"
#include "simdrive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <memory>
#include <unistd.h>

// Read and write ends of a pipe that carries signals into the event loop: the handler writes a
// byte to the write end, and a QSocketNotifier on the read end quits the application. Both stay -1
// until pipe() succeeds, and the handlers are installed only after that.
static int s_anSignalPipe[2] = { -1, -1 };

// Calls write() and nothing else, since write() is allowed inside a signal handler and Qt calls
// are not; the shutdown itself runs later, in the event loop, when the notifier fires.
static void OnSignal(int)
{
    // The byte's value does not matter; only the read end becoming readable is used. The (void)!
    // discards write()'s result without an unused-result warning.
    const char c = 1;
    (void)!::write(s_anSignalPipe[1], &c, 1);
}

// A register address as description files write it: hexadecimal, an "H" mark
// or a "0x" prefix allowed.
static bool RegisterAddress(const QString& strText, quint16& nAddr)
{
    // Returns false whenever ReadAddress rejects the text once the hex mark is stripped, and nAddr
    // is then not to be used.
    return ReadAddress(StripHexMark(strText), nAddr);
}

// Parses a probability and clears *pOk when the text is not a number or lies outside 0 to 1, both
// ends included: "0.25" passes, "1.5" parses but fails, and "x" fails. The returned value is
// meaningless when *pOk is false.
static double Probability(const QString& strText, bool* pOk)
{
    const double d = strText.toDouble(pOk);
    if (*pOk && (d < 0.0 || d > 1.0))
        *pOk = false;
    return d;
}

// Exits with 2 on a bad option or model and with 1 when the chosen transport cannot be opened.
// Otherwise it serves until SIGINT or SIGTERM, then prints the drive's counters.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("servo-drive-sim"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated servo drive: Modbus RTU slave 1 (or the --stations sharing one line, each\n"
        "with registers of its own) with the registers of a description file,\n"
        "an oscilloscope sample stream and a YMODEM boot loader; or, with --can, the same\n"
        "drive on a CAN bus (requests 0x008, replies 0x009, samples 0x010-0x017).\n"
        "On the serial line it is a strict RTU slave: a request ends at the 3.5-character\n"
        "silence (1.75 ms above 19200 bit/s); broadcast writes (slave 0) are carried out\n"
        "without a reply; unsupported functions get exception 01, quantities outside 1-125\n"
        "(read) or 1-123 (write 16) exception 03; bad CRC and other slaves get no answer."));
    parser.addHelpOption();
    const QCommandLineOption optModel(
        QStringLiteral("model"), QStringLiteral("Description file."), QStringLiteral("FILE"));
    const QCommandLineOption optLink(QStringLiteral("link"),
        QStringLiteral("Symbolic link made to the pseudo-terminal the tool opens."),
        QStringLiteral("PATH"), QStringLiteral("/tmp/ttyServoSim"));
    const QCommandLineOption optPort(QStringLiteral("port"),
        QStringLiteral("Serve this serial port instead of a pseudo-terminal."),
        QStringLiteral("DEVICE"));
    const QCommandLineOption optBaud(QStringLiteral("baud"),
        QStringLiteral("Line speed in bit/s (pacing, real ports)."), QStringLiteral("B"),
        QStringLiteral("115200"));
    const QCommandLineOption optPace(QStringLiteral("pace"),
        QStringLiteral("Send no faster than the line speed (10 bits per byte); a reply starts "
                       "no earlier than the 3.5-character silence after its request."));
    const QCommandLineOption optTurn(QStringLiteral("turnaround"),
        QStringLiteral("The drive's reaction time before each reply."), QStringLiteral("MS"),
        QStringLiteral("0"));
    const QCommandLineOption optJitter(QStringLiteral("jitter"),
        QStringLiteral("Draw each reply's turnaround from MIN to MAX ms (from --seed), instead "
                       "of --turnaround."),
        QStringLiteral("MIN-MAX"));
    const QCommandLineOption optLateEvery(QStringLiteral("late-every"),
        QStringLiteral("Hold every N-th reply back by --late-ms beyond the turnaround."),
        QStringLiteral("N"));
    const QCommandLineOption optLateMs(QStringLiteral("late-ms"),
        QStringLiteral("How long --late-every holds a reply back."), QStringLiteral("MS"));
    const QCommandLineOption optEcho(QStringLiteral("echo"),
        QStringLiteral("Send every byte the tool sends straight back, as a two-wire RS-485 "
                       "adapter without echo suppression does (requests, broadcasts and the "
                       "boot loader's transfer alike)."));
    const QCommandLineOption optException(QStringLiteral("exception"),
        QStringLiteral("Answer any read or write touching these registers (hex, as in the "
                       "description file, e.g. 2001H,2003) with exception 02."),
        QStringLiteral("ADDR[,ADDR...]"));
    const QCommandLineOption optMaxRead(QStringLiteral("max-read"),
        QStringLiteral("Answer reads of more than N registers with exception 03, like drives "
                       "with a smaller limit than 125."),
        QStringLiteral("N"));
    const QCommandLineOption optNoBlock(QStringLiteral("no-block"),
        QStringLiteral("Answer reads of more than one register touching this range (hex, "
                       "e.g. 2001H-2005H) with exception 02; repeatable."),
        QStringLiteral("ADDR-ADDR"));
    const QCommandLineOption optAlarm(QStringLiteral("alarm"),
        QStringLiteral("Alarm code raised at start (decimal or 0x hex)."), QStringLiteral("CODE"));
    const QCommandLineOption optAlarmEvery(QStringLiteral("alarm-every"),
        QStringLiteral("Raise another alarm of the model every S seconds."), QStringLiteral("S"));
    const QCommandLineOption optFw(QStringLiteral("firmware-dir"),
        QStringLiteral("Folder where received firmware files are stored."), QStringLiteral("DIR"),
        QStringLiteral("."));
    const QCommandLineOption optDrop(QStringLiteral("drop"),
        QStringLiteral("Probability of withholding a reply."), QStringLiteral("P"));
    const QCommandLineOption optCorrupt(QStringLiteral("corrupt"),
        QStringLiteral("Probability of flipping one bit of a reply."), QStringLiteral("P"));
    const QCommandLineOption optSplit(QStringLiteral("split"),
        QStringLiteral("Send each reply in two writes with a pause longer than a 30 ms read."));
    const QCommandLineOption optNoise(QStringLiteral("noise"),
        QStringLiteral("Probability of stray bytes after a reply."), QStringLiteral("P"));
    const QCommandLineOption optSeed(QStringLiteral("seed"),
        QStringLiteral("Seed of the fault injection, so runs repeat."), QStringLiteral("N"),
        QStringLiteral("1"));
    const QCommandLineOption optStill(
        QStringLiteral("still"), QStringLiteral("Keep status registers still."));
    const QCommandLineOption optCan(QStringLiteral("can"),
        QStringLiteral("Serve a CAN bus instead of a serial line: virtualcan or socketcan."),
        QStringLiteral("BACKEND"));
    const QCommandLineOption optCanServer(QStringLiteral("can-server"),
        QStringLiteral("virtualcan server, e.g. tcp://127.0.0.1:35468 (the first device on a "
                       "port hosts the bus)."),
        QStringLiteral("URL"));
    const QCommandLineOption optCanChannel(QStringLiteral("can-channel"),
        QStringLiteral("CAN interface: adapter n of the tool is canN."), QStringLiteral("NAME"),
        QStringLiteral("can0"));
    const QCommandLineOption optCanRate(QStringLiteral("can-bitrate"),
        QStringLiteral("Bus rate in kbit/s: sample sets beyond what it carries are dropped."),
        QStringLiteral("K"), QStringLiteral("1000"));
    const QCommandLineOption optStations(QStringLiteral("stations"),
        QStringLiteral("Drives on the line, by station (1-247), each with registers of its own "
                       "(default 1). Writing a drive's station parameter (P0.19) moves it."),
        QStringLiteral("N[,N...]"));
    const QCommandLineOption optParity(QStringLiteral("parity"),
        QStringLiteral("Parity of the line: none, even or odd (default none). On a "
                       "pseudo-terminal a request counts only when the tool set its end to the "
                       "same stop bits and odd parity (Linux does not keep even parity there)."),
        QStringLiteral("P"), QStringLiteral("none"));
    const QCommandLineOption optStopBits(QStringLiteral("stopbits"),
        QStringLiteral("Stop bits of the line: 1 or 2 (default 1)."), QStringLiteral("N"),
        QStringLiteral("1"));
    const QCommandLineOption optMatchSpeed(QStringLiteral("match-speed"),
        QStringLiteral("On a pseudo-terminal, hear a request only when the tool set its end to "
                       "the --baud speed (as a drive at another speed would hear garbage)."));
    // QCommandLineParser lists options in --help in the order they are added, so these four come
    // first.
    parser.addOptions({ optStations, optParity, optStopBits, optMatchSpeed });
    parser.addOptions({ optModel, optLink, optPort, optBaud, optPace, optTurn, optJitter,
        optLateEvery, optLateMs, optEcho, optException, optMaxRead, optNoBlock, optAlarm,
        optAlarmEvery, optFw, optDrop, optCorrupt, optSplit, optNoise, optSeed, optStill, optCan,
        optCanServer, optCanChannel, optCanRate });
    // Handles --help and unknown options itself, and exits the process in those cases.
    parser.process(app);

    if (!parser.isSet(optModel)) {
        err << "servo-drive-sim: --model FILE is required\n";
        return 2;
    }
    // The absolute path lets the store be given the model's folder as well as the file.
    const QString strModel = QFileInfo(parser.value(optModel)).absoluteFilePath();
    ServoDataCtl store(QFileInfo(strModel).absolutePath());
    // The load result is not checked here. A file that failed to load shows up below, when none of
    // its sections can be found.
    store.LoadFile(strModel);
    QDomElement section;
    QDomElement root;
    // Takes the first of these sections the store reports (GetSection returns 0 on success). The
    // section's parent element becomes the root that the register loader reads.
    for (const char* szTag : { "PARAMS", "ALARM", "STATUS", "ADJUST", "MONITOR", "IAP" }) {
        if (store.GetSection(QString::fromLatin1(szTag), section) == 0) {
            root = section.parentNode().toElement();
            break;
        }
    }
    if (root.isNull()) {
        err << "servo-drive-sim: " << strModel << " is not a readable description file\n";
        return 2;
    }
    SimRegisters regs;
    // An empty string means success; anything else is the message to report.
    const QString strError = LoadSimRegisters(root, regs);
    if (!strError.isEmpty()) {
        err << "servo-drive-sim: " << strModel << ": " << strError << "\n";
        return 2;
    }

    SimOptions opts;
    bool bOk = true;
    // Anything that is not a number, or is below 300 bit/s, is rejected.
    opts.nBaud = parser.value(optBaud).toInt(&bOk);
    if (!bOk || opts.nBaud < 300) {
        err << "servo-drive-sim: bad --baud\n";
        return 2;
    }
    opts.bPace = parser.isSet(optPace);
    // A negative or unreadable turnaround becomes 0.
    opts.nTurnaroundMs = qMax(0, parser.value(optTurn).toInt());
    if (parser.isSet(optJitter)) {
        // Each bound has 1 to 6 digits, and spaces around the dash are allowed. For "5 - 20", MIN
        // is 5 and MAX is 20. "20-5" fails the order check, and "-5" does not match, so both
        // limits become -1 and are rejected.
        const QRegularExpressionMatch m
            = QRegularExpression(QStringLiteral("^\\s*(\\d{1,6})\\s*-\\s*(\\d{1,6})\\s*$"))
                  .match(parser.value(optJitter));
        opts.nJitterMinMs = m.hasMatch() ? m.captured(1).toInt() : -1;
        opts.nJitterMaxMs = m.hasMatch() ? m.captured(2).toInt() : -1;
        if (opts.nJitterMinMs < 0 || opts.nJitterMaxMs < opts.nJitterMinMs) {
            err << "servo-drive-sim: --jitter needs MIN-MAX in ms, MIN no more than MAX\n";
            return 2;
        }
        // isSet is true only when --turnaround was given explicitly, so its default of 0 does not
        // clash with --jitter.
        if (parser.isSet(optTurn)) {
            err << "servo-drive-sim: --jitter replaces --turnaround; give one of them\n";
            return 2;
        }
    }
    // Both options are given, or neither is. For example, --late-every 10 --late-ms 200 holds
    // every tenth reply back 200 ms beyond its turnaround.
    if (parser.isSet(optLateEvery) != parser.isSet(optLateMs)) {
        err << "servo-drive-sim: --late-every and --late-ms go together\n";
        return 2;
    }
    if (parser.isSet(optLateEvery)) {
        bool bMs = false;
        opts.nLateEvery = parser.value(optLateEvery).toInt(&bOk);
        opts.nLateMs = parser.value(optLateMs).toInt(&bMs);
        if (!bOk || !bMs || opts.nLateEvery < 1 || opts.nLateMs < 0) {
            err << "servo-drive-sim: --late-every needs N of 1 or more, --late-ms 0 or more\n";
            return 2;
        }
    }
    opts.bEcho = parser.isSet(optEcho);
    // Repeated options are joined and then split on commas, so "--exception 2001H --exception
    // 2003,2005" yields three addresses; empty pieces are skipped. The set drops duplicates.
    for (const QString& strAddr : parser.values(optException)
                                      .join(QLatin1Char(','))
                                      .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        quint16 nAddr = 0;
        if (!RegisterAddress(strAddr, nAddr)) {
            err << "servo-drive-sim: --exception: " << strAddr << " is no register address\n";
            return 2;
        }
        opts.setException.insert(nAddr);
    }
    // 125 is the Modbus read limit named in the help text, so this option can only lower it.
    if (parser.isSet(optMaxRead)) {
        opts.nMaxRead = parser.value(optMaxRead).toInt(&bOk);
        if (!bOk || opts.nMaxRead < 1 || opts.nMaxRead > 125) {
            err << "servo-drive-sim: --max-read needs 1 to 125 registers\n";
            return 2;
        }
    }
    for (const QString& strRange : parser.values(optNoBlock)) {
        // "2001H-2005H" gives two ends. A single address fails the size check, and "2005H-2001H"
        // fails because the last end is below the first. Each repeat adds its own range.
        const QStringList listEnds = strRange.split(QLatin1Char('-'));
        quint16 nFirst = 0;
        quint16 nLast = 0;
        if (listEnds.size() != 2 || !RegisterAddress(listEnds.at(0), nFirst)
            || !RegisterAddress(listEnds.at(1), nLast) || nLast < nFirst) {
            err << "servo-drive-sim: --no-block needs FIRST-LAST register addresses, got "
                << strRange << "\n";
            return 2;
        }
        opts.listNoBlock.append(qMakePair(nFirst, nLast));
    }
    if (parser.isSet(optAlarm)) {
        const QString strCode = parser.value(optAlarm);
        // A "0x" prefix (any case) selects hex: "0x1A" gives 26, while "26" is read as decimal.
        opts.nAlarm = strCode.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
            ? strCode.mid(2).toInt(&bOk, 16)
            : strCode.toInt(&bOk);
        if (!bOk) {
            err << "servo-drive-sim: bad --alarm\n";
            return 2;
        }
    }
    if (parser.isSet(optAlarmEvery))
        opts.nAlarmEverySec = qMax(1, parser.value(optAlarmEvery).toInt());
    opts.strFirmwareDir = parser.value(optFw);
    // Pairs each option with the field it fills, so one loop parses and checks all three
    // probabilities. names().first() supplies the option's name for the error message.
    for (const auto& pair : { qMakePair(&optDrop, &opts.dDrop),
             qMakePair(&optCorrupt, &opts.dCorrupt), qMakePair(&optNoise, &opts.dNoise) }) {
        if (!parser.isSet(*pair.first))
            continue;
        *pair.second = Probability(parser.value(*pair.first), &bOk);
        if (!bOk) {
            err << "servo-drive-sim: --" << pair.first->names().first()
                << " needs a probability between 0 and 1\n";
            return 2;
        }
    }
    opts.bSplit = parser.isSet(optSplit);
    // An unreadable seed becomes 0 rather than an error.
    opts.nSeed = parser.value(optSeed).toUInt();
    opts.bMoveStatus = !parser.isSet(optStill);
    if (parser.isSet(optStations)) {
        // The list is cleared first so that the given stations replace whatever SimOptions starts
        // with. Each station is trimmed before parsing, so "1, 2" works, while "1,2,1" fails on
        // the duplicate.
        opts.listStations.clear();
        for (const QString& strStation :
            parser.value(optStations).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int nStation = strStation.trimmed().toInt(&bOk);
            if (!bOk || nStation < 1 || nStation > 247 || opts.listStations.contains(nStation)) {
                err << "servo-drive-sim: --stations needs distinct stations of 1 to 247\n";
                return 2;
            }
            opts.listStations.append(nStation);
        }
        // Text made only of commas, such as ",,", leaves the list empty after the skipped parts.
        if (opts.listStations.isEmpty()) {
            err << "servo-drive-sim: --stations needs at least one station\n";
            return 2;
        }
    }
    const QString strParity = parser.value(optParity).trimmed().toLower();
    // The codes 0, 1 and 2 also index the letters of "NEO" in the framing line printed for the
    // pseudo-terminal.
    opts.nParity = strParity == QLatin1String("none") ? 0
        : strParity == QLatin1String("even")          ? 1
        : strParity == QLatin1String("odd")           ? 2
                                                      : -1;
    if (opts.nParity < 0) {
        err << "servo-drive-sim: --parity needs none, even or odd\n";
        return 2;
    }
    opts.nStopBits = parser.value(optStopBits).toInt(&bOk);
    if (!bOk || (opts.nStopBits != 1 && opts.nStopBits != 2)) {
        err << "servo-drive-sim: --stopbits needs 1 or 2\n";
        return 2;
    }
    opts.bMatchSpeed = parser.isSet(optMatchSpeed);
    const bool bCan = parser.isSet(optCan);
    if (bCan) {
        // Serial-only options are refused only when given explicitly, so the defaults of --link,
        // --parity and --stopbits never trigger this. Without --can, the CAN options are simply
        // ignored.
        for (const QCommandLineOption* pOpt : { &optLink, &optPort, &optPace, &optSplit, &optNoise,
                 &optEcho, &optStations, &optParity, &optStopBits, &optMatchSpeed }) {
            if (parser.isSet(*pOpt)) {
                err << "servo-drive-sim: --" << pOpt->names().first()
                    << " belongs to the serial line, not to --can\n";
                return 2;
            }
        }
        // The rate is checked only for --can, within 10 to 1000 kbit/s.
        opts.nCanKbps = parser.value(optCanRate).toInt(&bOk);
        if (!bOk || opts.nCanKbps < 10 || opts.nCanKbps > 1000) {
            err << "servo-drive-sim: --can-bitrate needs 10 to 1000 kbit/s\n";
            return 2;
        }
    }

    // After this block exactly one of the two drives exists, because each branch either creates
    // one or returns. The code after it relies on that when it picks the core and the counters.
    std::unique_ptr<SimDrive> pDrive;
    std::unique_ptr<SimCanDrive> pCanDrive;
    QString strLink;
    if (bCan) {
        pCanDrive = std::make_unique<SimCanDrive>(regs, opts);
        QString strErr;
        const QString strBackend = parser.value(optCan).trimmed().toLower();
        const QString strServer = parser.value(optCanServer).trimmed();
        const QString strChannel = parser.value(optCanChannel).trimmed();
        // The backend, server and channel are lowercased or trimmed here and passed through as
        // given; a failed Open ends the program with code 1.
        if (!pCanDrive->Open(strBackend, strServer, strChannel, &strErr)) {
            err << "servo-drive-sim: " << strErr << "\n";
            return 1;
        }
        out << "servo-drive-sim: model " << QFileInfo(strModel).fileName() << ", "
            << regs.nParamCount << " parameters; CAN " << strBackend << " " << strChannel
            << (strServer.isEmpty() ? QString() : QStringLiteral(" on ") + strServer)
            << " (requests 0x008, replies 0x009, samples 0x010-0x017)" << Qt::endl;
        // Over CAN a write to the boot-loader switch is only reported, because the boot loader
        // listens on the serial line only. The lambda captures out by reference, which is valid
        // because out lives until main returns.
        QObject::connect(pCanDrive->Core(), &SimCore::sigBootRequested, &app, [&out] {
            out << "servo-drive-sim: boot-loader switch written; the boot loader listens on the "
                   "serial line only"
                << Qt::endl;
        });
    } else if (parser.isSet(optPort)) {
        // When serving a real port no link is made, so strLink stays empty and nothing is removed
        // at the end.
        pDrive = std::make_unique<SimDrive>(regs, opts);
        QString strErr;
        if (!pDrive->ServePort(parser.value(optPort), &strErr)) {
            err << "servo-drive-sim: cannot open " << parser.value(optPort) << ": " << strErr
                << "\n";
            return 1;
        }
        out << "servo-drive-sim: serving " << parser.value(optPort) << Qt::endl;
    } else {
        pDrive = std::make_unique<SimDrive>(regs, opts);
        QString strSlave, strErr;
        if (!pDrive->ServePty(&strSlave, &strErr)) {
            err << "servo-drive-sim: cannot open a pseudo-terminal: " << strErr << "\n";
            return 1;
        }
        strLink = parser.value(optLink);
        // QFile::link does not overwrite an existing entry, so a link left by an earlier run is
        // removed first.
        QFile::remove(strLink);
        if (!QFile::link(strSlave, strLink)) {
            err << "servo-drive-sim: cannot create the link " << strLink << "\n";
            return 1;
        }
        out << "servo-drive-sim: model " << QFileInfo(strModel).fileName() << ", "
            << regs.nParamCount << " parameters; port " << strLink << " (" << strSlave << ")"
            << Qt::endl;
        // Prints the stations and the framing: stations 1 and 2 with even parity and 1 stop bit
        // print as "stations 1,2, 8E1".
        QStringList listStations;
        for (int nStation : pDrive->Stations())
            listStations << QString::number(nStation);
        out << "servo-drive-sim: stations " << listStations.join(QLatin1Char(',')) << ", 8"
            << QStringLiteral("NEO").at(opts.nParity) << opts.nStopBits << Qt::endl;
    }

    // If pipe() fails, no handlers are installed, so OnSignal never writes to a -1 descriptor and
    // the signals keep their default action.
    if (::pipe(s_anSignalPipe) == 0) {
        auto* pNotifier = new QSocketNotifier(s_anSignalPipe[0], QSocketNotifier::Read, &app);
        // Quitting makes exec() return, so the link removal and the final counters below still run
        // after Ctrl-C or SIGTERM.
        QObject::connect(pNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }
    // Only the serial drive reports received firmware, since the boot loader runs on the serial
    // line alone.
    if (pDrive) {
        QObject::connect(
            pDrive.get(), &SimDrive::sigFileReceived, &app, [&out](const QString& strPath) {
                out << "servo-drive-sim: firmware received: " << strPath << Qt::endl;
            });
    }
    // The sample sets sent so far, at the end of each capture: what a recording
    // of that capture must hold.
    SimCore* pCore = pDrive ? pDrive->Core() : pCanDrive->Core();
    // [&] captures pDrive, pCanDrive and out by reference. All of them outlive exec(), and the
    // null check picks whichever drive exists.
    QObject::connect(pCore, &SimCore::sigStreamStopped, &app, [&] {
        const SimCounters s = pDrive ? pDrive->Stats() : pCanDrive->Stats();
        out << "servo-drive-sim: capture stopped, " << s.nSampleSets << " sample sets sent so far"
            << Qt::endl;
    });
    // Runs until the signal notifier calls quit; its return value becomes the exit code.
    const int nRet = app.exec();
    // strLink is set only in pseudo-terminal mode, so only that mode removes its link.
    if (!strLink.isEmpty())
        QFile::remove(strLink);
    // The totals are read after the loop ends, so they cover the whole run.
    const SimCounters s = pDrive ? pDrive->Stats() : pCanDrive->Stats();
    out << "servo-drive-sim: " << s.nRequests << " requests, " << s.nReplies << " replies, "
        << s.nDropped << " dropped, " << s.nCorrupted << " corrupted, " << s.nSplit << " split, "
        << s.nNoise << " noise, " << s.nLate << " late, " << s.nExceptions << " exceptions, "
        << s.nBroadcasts << " broadcasts, " << s.nBadCrc << " bad frames, " << s.nEchoedBytes
        << " echoed bytes, " << s.nFramingMismatches << " framing mismatches, " << s.nSampleSets
        << " sample sets, " << s.nFilesReceived << " files, " << s.nWrites << " writes" << Qt::endl;
    return nRet;
}
