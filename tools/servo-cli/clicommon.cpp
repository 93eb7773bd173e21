/*
 * Turns the command line into CliOptions, completes it from the remembered settings file, and
 * writes each command's result. ParseCommandLine runs first and leaves fields that were not given
 * at 0 or -1. FillDefaults then fills only those fields from the settings. SerialLine reads the
 * completed options and falls back to the STU_SERIAL_LINE values for anything still unset.
 * CheckCommandOptions checks the collected command options against the ones a command accepts.
 * PrintResult and Progress send output to standard output and standard error through WriteText.
 */
#include "clicommon.h"
#include "servopaths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSettings>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

// Options of the connection, and the command options that take a value.
const QSet<QString> kValueOptions { QStringLiteral("--port"), QStringLiteral("--ports-file"),
    QStringLiteral("--baud"), QStringLiteral("--station"), QStringLiteral("--parity"),
    QStringLiteral("--stopbits"), QStringLiteral("--can"), QStringLiteral("--bitrate"),
    QStringLiteral("--model"), QStringLiteral("--timeout"), QStringLiteral("--checked-only"),
    QStringLiteral("--channels"), QStringLiteral("--period"), QStringLiteral("--seconds"),
    QStringLiteral("--out") };

// Surrounding whitespace is accepted. On a parse failure or an out-of-range value nOut is left
// untouched, so the caller's field keeps its unset value.
bool ToInt(const QString& strText, int nMin, int nMax, int& nOut)
{
    bool bOk = false;
    const int n = strText.trimmed().toInt(&bOk);
    if (!bOk || n < nMin || n > nMax)
        return false;
    nOut = n;
    return true;
}

// Converts the text to the local 8-bit encoding and flushes after every write, so a progress line
// without a newline shows up at once.
void WriteText(FILE* pFile, const QString& strText)
{
    const QByteArray ba = strText.toLocal8Bit();
    fwrite(ba.constData(), 1, size_t(ba.size()), pFile);
    fflush(pFile);
}

} // namespace

// -h, --help and --json are handled first. Any argument not starting with -- becomes the command
// if none is set yet, otherwise a positional argument. A value can follow an option as
// --name=value or as the next argument.
bool ParseCommandLine(const QStringList& listArgs, CliOptions& stuOpts, QString& strError)
{
    for (int i = 0; i < listArgs.size(); ++i) {
        QString strArg = listArgs.at(i);
        if (strArg == QLatin1String("-h") || strArg == QLatin1String("--help")) {
            stuOpts.bHelp = true;
            continue;
        }
        if (strArg == QLatin1String("--json")) {
            stuOpts.bJson = true;
            continue;
        }
        // A bare -- is not an end-of-options marker here. It becomes the command or a positional
        // argument itself, and later options are still parsed.
        if (!strArg.startsWith(QLatin1String("--")) || strArg == QLatin1String("--")) {
            if (stuOpts.strCommand.isEmpty())
                stuOpts.strCommand = strArg;
            else
                stuOpts.listArgs.append(strArg);
            continue;
        }
        QString strValue;
        bool bInline = false;
        const int nEq = strArg.indexOf(QLatin1Char('='));
        // For example, --baud=9600 splits into the option --baud and the value 9600.
        if (nEq > 0) {
            strValue = strArg.mid(nEq + 1);
            strArg = strArg.left(nEq);
            bInline = true;
        }
        // Options outside kValueOptions are flags. They are collected unchecked here and checked
        // later by CheckCommandOptions, but a flag given with an inline value is a usage error.
        if (!kValueOptions.contains(strArg)) {
            if (bInline) {
                strError = Tr("选项 %1 不带值").arg(strArg);
                return false;
            }
            stuOpts.listFlags.append(strArg);
            continue;
        }
        if (!bInline) {
            if (i + 1 >= listArgs.size()) {
                strError = Tr("选项 %1 缺少值").arg(strArg);
                return false;
            }
            // The next argument is taken as the value even if it starts with --. For example,
            // --out --json stores --json as the output value.
            strValue = listArgs.at(++i);
        }
        // Repeated --port and --ports-file options add to the port list. Other repeated options
        // keep their last value.
        if (strArg == QLatin1String("--port")) {
            stuOpts.listPorts.append(strValue);
        } else if (strArg == QLatin1String("--ports-file")) {
            QFile file(strValue);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                strError = Tr("无法读取端口列表 %1：%2").arg(strValue, file.errorString());
                return false;
            }
            QTextStream stream(&file);
            // Blank lines and lines starting with # are skipped. Every other line, trimmed, is one
            // port.
            while (!stream.atEnd()) {
                const QString strLine = stream.readLine().trimmed();
                if (!strLine.isEmpty() && !strLine.startsWith(QLatin1Char('#')))
                    stuOpts.listPorts.append(strLine);
            }
        } else if (strArg == QLatin1String("--baud")) {
            if (!ToInt(strValue, 1200, 4000000, stuOpts.nBaud)) {
                strError = Tr("波特率无效：%1").arg(strValue);
                return false;
            }
        } else if (strArg == QLatin1String("--station")) {
            // Station 1 to 247 is enforced, so a parsed station is never 0, which FillDefaults
            // treats as not given.
            if (!ToInt(strValue, 1, 247, stuOpts.nStation)) {
                strError = Tr("站号应为 1～247：%1").arg(strValue);
                return false;
            }
        } else if (strArg == QLatin1String("--parity")) {
            // ParityFromText gives a negative number for unknown text, and that case is reported
            // as a usage error.
            stuOpts.nParity = ParityFromText(strValue.trimmed());
            if (stuOpts.nParity < 0) {
                strError = Tr("校验应为 none、even 或 odd：%1").arg(strValue);
                return false;
            }
        } else if (strArg == QLatin1String("--stopbits")) {
            if (!ToInt(strValue, 1, 2, stuOpts.nStopBits)) {
                strError = Tr("停止位应为 1 或 2：%1").arg(strValue);
                return false;
            }
        } else if (strArg == QLatin1String("--can")) {
            stuOpts.strCan = strValue;
        } else if (strArg == QLatin1String("--bitrate")) {
            if (!ToInt(strValue, 10, 1000, stuOpts.nBitrate)) {
                strError = Tr("CAN 速率应为 10～1000 kbit/s：%1").arg(strValue);
                return false;
            }
        } else if (strArg == QLatin1String("--model")) {
            stuOpts.strModel = strValue;
        } else if (strArg == QLatin1String("--timeout")) {
            if (!ToInt(strValue, 50, 60000, stuOpts.nTimeoutMs)) {
                strError = Tr("超时应为 50～60000 毫秒：%1").arg(strValue);
                return false;
            }
        } else {
            // The remaining value options (--checked-only, --channels, --period, --seconds, --out)
            // are stored by name, unchecked, for the command to read.
            stuOpts.mapValues.insert(strArg, strValue);
        }
    }
    return true;
}

// Only fields still at their unset values are filled. Station, parity and stop bits come from the
// remembered serial line, the model from DevModel, and the link from DevType and DevPort.
void FillDefaults(CliOptions& stuOpts)
{
    QSettings settings(ServoSettingsFile(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#endif
    const QString strType = settings.value(QStringLiteral("ServoInfo/DevType")).toString();
    const QString strPort = settings.value(QStringLiteral("ServoInfo/DevPort")).toString();
    const int nSpeed = settings.value(QStringLiteral("ServoInfo/DevBaud")).toInt();
    if (stuOpts.strModel.isEmpty())
        stuOpts.strModel = settings.value(QStringLiteral("ServoInfo/DevModel")).toString();
    // When the remembered link is CANBUS, DevPort names the CAN adapter and DevBaud holds the CAN
    // bitrate rather than a serial speed.
    const bool bRememberedCan = strType == QLatin1String("CANBUS");
    const STU_SERIAL_LINE stuLine = ReadSerialLine(settings);
    if (stuOpts.nStation == 0)
        stuOpts.nStation = stuLine.nStation;
    if (stuOpts.nParity < 0)
        stuOpts.nParity = stuLine.nParity;
    if (stuOpts.nStopBits == 0)
        stuOpts.nStopBits = stuLine.nStopBits;
    // A link given on the command line decides; otherwise the remembered one.
    if (stuOpts.listPorts.isEmpty() && stuOpts.strCan.isEmpty() && !strPort.isEmpty()) {
        if (bRememberedCan)
            stuOpts.strCan = strPort;
        else
            stuOpts.listPorts.append(strPort);
    }
    // The remembered speed is used only for the same kind of link. For example, with --can given
    // while the settings remember a serial port at 57600, the bitrate becomes 1000 kbit/s.
    if (!stuOpts.strCan.isEmpty()) {
        if (stuOpts.nBitrate == 0)
            stuOpts.nBitrate = bRememberedCan && nSpeed > 0 ? nSpeed : 1000;
    } else if (stuOpts.nBaud == 0) {
        stuOpts.nBaud = !bRememberedCan && nSpeed > 0 ? nSpeed : 115200;
    }
}

// Copies only the fields that have been given or filled. A field still at 0, or -1 for parity,
// leaves the STU_SERIAL_LINE value in place.
STU_SERIAL_LINE CliOptions::SerialLine() const
{
    STU_SERIAL_LINE stuLine;
    if (nStation > 0)
        stuLine.nStation = nStation;
    if (nParity >= 0)
        stuLine.nParity = nParity;
    if (nStopBits > 0)
        stuLine.nStopBits = nStopBits;
    return stuLine;
}

// Every option with a value must be in listValues and every flag in listFlags. The first unknown
// one met is reported with the command name.
bool CheckCommandOptions(const CliOptions& stuOpts, const QStringList& listValues,
    const QStringList& listFlags, QString& strError)
{
    for (auto it = stuOpts.mapValues.cbegin(); it != stuOpts.mapValues.cend(); ++it) {
        if (!listValues.contains(it.key())) {
            strError = Tr("命令 %1 没有选项 %2").arg(stuOpts.strCommand, it.key());
            return false;
        }
    }
    for (const QString& strFlag : stuOpts.listFlags) {
        if (!listFlags.contains(strFlag)) {
            strError = Tr("命令 %1 没有选项 %2").arg(stuOpts.strCommand, strFlag);
            return false;
        }
    }
    return true;
}

// In JSON mode the job's fields are copied, and ok, exit and error are added over any fields of
// the same name; the object is written as one compact line. Otherwise the lines are written one
// per line, and nothing at all if there are none. In both modes the error goes to standard error.
int PrintResult(const CliResult& stuResult, const CliOptions& stuOpts)
{
    if (stuOpts.bJson) {
        QJsonObject json = stuResult.jsonData;
        json.insert(QStringLiteral("ok"), stuResult.nExit == EXIT_OK);
        json.insert(QStringLiteral("exit"), stuResult.nExit);
        if (!stuResult.strError.isEmpty())
            json.insert(QStringLiteral("error"), stuResult.strError);
        // A child of a job on several drives hands its lines to the parent.
        if (qEnvironmentVariableIsSet("SERVO_CLI_CHILD"))
            json.insert(QStringLiteral("lines"), QJsonArray::fromStringList(stuResult.listLines));
        WriteText(stdout,
            QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))
                + QLatin1Char('\n'));
    } else if (!stuResult.listLines.isEmpty()) {
        WriteText(stdout, stuResult.listLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    if (!stuResult.strError.isEmpty())
        WriteText(stderr, QStringLiteral("servo-cli: ") + stuResult.strError + QLatin1Char('\n'));
    return stuResult.nExit;
}

void Progress(const QString& strText)
{
    // Checked once per process. When standard error is a pipe or a file, progress is dropped
    // entirely.
    static const bool s_bTerminal = isatty(STDERR_FILENO) == 1;
    // The carriage return and ESC [K move to the start of the line and clear it, so each call
    // replaces the previous progress text.
    if (s_bTerminal)
        WriteText(stderr, QStringLiteral("\r\033[K") + strText);
}

// Replaces every {port} with the last path component of the port. For example, out-{port}.csv with
// /dev/ttyUSB0 gives out-ttyUSB0.csv. A path without the marker is returned unchanged.
QString PortPath(const QString& strPath, const QString& strPort)
{
    QString strOut = strPath;
    return strOut.replace(QStringLiteral("{port}"), QFileInfo(strPort).fileName());
}
