#ifndef CLICOMMON_H
#define CLICOMMON_H

#include "serialline.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Exit codes of every command.
enum
{
    EXIT_OK = 0,
    EXIT_REFUSED = 1, // a difference, or a job refused (limits, bad file, failed checks)
    EXIT_USAGE = 2,
    EXIT_DRIVE = 3, // the link or the drive failed
};

// Messages go through the translator: Chinese source texts, English with LANG=en*.
inline QString Tr(const char* pText)
{
    return QCoreApplication::translate("servo-cli", pText);
}

// The command line, split into the connection, the command and its arguments.
struct CliOptions
{
    QStringList listPorts; // serial ports (several: one job per drive, in parallel)
    int nBaud = 0;
    // The serial line's station and framing; 0 (-1 for parity): not given.
    int nStation = 0;
    int nParity = -1;
    int nStopBits = 0;
    QString strCan; // CAN adapter ("Can0"); empty: serial link
    int nBitrate = 0; // kbit/s
    QString strModel; // model name or description file
    int nTimeoutMs = 0; // 0: the settings' own
    bool bJson = false;
    bool bHelp = false;

    QString strCommand;
    QStringList listArgs; // positional arguments after the command
    QHash<QString, QString> mapValues; // command options with a value
    QStringList listFlags; // command flags given

    // Station and framing as given, the rest as sysConfig.ini remembers them
    // (after FillDefaults), else station 1 at 8N1.
    STU_SERIAL_LINE SerialLine() const;

    bool Flag(const QString& strName) const { return listFlags.contains(strName); }
    QString Value(const QString& strName) const { return mapValues.value(strName); }
    bool Has(const QString& strName) const { return mapValues.contains(strName); }
};

// Splits argv (without the program name). False with strError for a usage
// error. Leaves out what sysConfig.ini fills in (FillDefaults).
bool ParseCommandLine(const QStringList& listArgs, CliOptions& stuOpts, QString& strError);

// Completes the connection from sysConfig.ini in the working directory, as
// the tool remembers it: model, link type, port, speed, station and framing.
void FillDefaults(CliOptions& stuOpts);

// The command's options and flags must be among those it knows.
bool CheckCommandOptions(const CliOptions& stuOpts, const QStringList& listValues,
    const QStringList& listFlags, QString& strError);

// The outcome of a job on one drive: exit code, a line for people, the JSON
// object for scripts (the job's fields; "ok", "exit" and "error" are added).
struct CliResult
{
    int nExit = EXIT_OK;
    QString strError;
    QStringList listLines; // what a person reads on standard output
    QJsonObject jsonData;

    static CliResult Fail(int nExit, const QString& strError)
    {
        CliResult r;
        r.nExit = nExit;
        r.strError = strError;
        return r;
    }
};

// Writes a result: lines (or the JSON object) to standard output, the error to
// standard error. Returns the exit code.
int PrintResult(const CliResult& stuResult, const CliOptions& stuOpts);

// Progress for people: standard error, only when it is a terminal.
void Progress(const QString& strText);

// A path with "{port}" replaced by the port's file name (several drives, one
// file each).
QString PortPath(const QString& strPath, const QString& strPort);

#endif // CLICOMMON_H
