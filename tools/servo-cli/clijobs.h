#ifndef CLIJOBS_H
#define CLIJOBS_H

#include "clicommon.h"

// The jobs of servo-cli on one drive. Each checks its own options (usage
// errors come back with EXIT_USAGE), loads the model, connects and works.
CliResult RunInfo(const CliOptions& stuOpts);
CliResult RunParams(const CliOptions& stuOpts);
CliResult RunAlarm(const CliOptions& stuOpts);
CliResult RunScope(const CliOptions& stuOpts);
CliResult RunFirmware(const CliOptions& stuOpts);
// Starts the simulated drive beside the program and runs a short job on it.
CliResult RunSelftest(const CliOptions& stuOpts, const QString& strProgram);

// One job on one drive, by command name.
CliResult RunJob(const CliOptions& stuOpts);

// The same job on every port of stuOpts at once, one child process per port;
// prints one line per drive and a summary, returns the worst exit code.
int RunParallel(const CliOptions& stuOpts, const QStringList& listArgs, const QString& strProgram);

// --help of the program, or of one command (empty when the command is unknown).
QString GeneralHelp();
QString CommandHelp(const QString& strCommand);

#endif // CLIJOBS_H
