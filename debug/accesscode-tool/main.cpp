// servo-access-code: stores a new access code for the protected debug functions.
// The code is read from the terminal (never from the command line, where it
// would show in the process list and the shell history), and only its salted
// hash is written.

#include "accesscode.h"
#include "servopaths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One line from standard input; without echo when it is a terminal.
bool ReadLine(const char* szPrompt, QString& strLine)
{
    // Echo is switched off only for a terminal; piped input is read as it comes, and no prompt is
    // printed for it.
    const bool bTty = isatty(STDIN_FILENO);
    termios saved {};
    if (bTty) {
        std::fputs(szPrompt, stderr);
        std::fflush(stderr);
        // The terminal settings in force are saved so they can be put back after the line is read;
        // TCSAFLUSH also drops any input typed before the prompt.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    int c = 0;
    bool bGot = false;
    // Reads up to the first newline or the end of input. bGot tells a lone newline apart from an
    // input with nothing left, so an empty entry still returns true and CheckCode refuses it.
    while ((c = std::getchar()) != EOF) {
        bGot = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (bTty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // A carriage return left by a CR-LF line ending is dropped, so it does not become part of the
    // code.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    strLine = QString::fromStdString(line);
    // The std::string copy is overwritten before it goes out of scope; the QString in strLine is
    // left to the caller.
    std::fill(line.begin(), line.end(), '\0');
    return bGot;
}

// The dialog compares the text exactly as typed, so blanks at the ends would
// make a code nobody can tell from the one meant.
QString CheckCode(const QString& strCode)
{
    // size() counts UTF-16 code units, so a character outside the basic plane counts twice.
    if (strCode.size() < 6)
        return QStringLiteral("the code must have at least 6 characters");
    if (strCode.trimmed() != strCode)
        return QStringLiteral("the code must not begin or end with a blank");
    // Tabs and the other C0 and C1 controls fall into Other_Control and are refused.
    for (const QChar ch : strCode) {
        if (ch.category() == QChar::Other_Control)
            return QStringLiteral("the code must not contain control characters");
    }
    return QString();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("servo-access-code"));
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sets the access code of the protected debug functions. The new code is read twice "
        "from the terminal without echo (or once from standard input when that is not a "
        "terminal); only a salted PBKDF2-SHA256 hash of it is stored, under the key "
        "Debug/AccessCodeHash."));
    parser.addHelpOption();
    const QCommandLineOption optIni(QStringLiteral("ini"),
        QStringLiteral("Settings file to change (default: the tool's own, sysConfig.ini in the "
                       "working directory when it is there, else the user's, %1).")
            .arg(ServoUserConfigDir() + QStringLiteral("/sysConfig.ini")),
        QStringLiteral("file"), ServoSettingsFile());
    const QCommandLineOption optReset(QStringLiteral("reset"),
        QStringLiteral("Remove the stored code, so the factory code applies again."));
    const QCommandLineOption optPrint(QStringLiteral("print"),
        QStringLiteral("Print the hash record instead of storing it (for the build setting "
                       "SERVO_ACCESS_CODE_HASH)."));
    parser.addOption(optIni);
    parser.addOption(optReset);
    parser.addOption(optPrint);
    // process() prints the help or an option error and exits, before any code is read.
    parser.process(app);

    // Falls back to ServoSettingsFile() when --ini is not given.
    const QString strIni = parser.value(optIni);
    // --reset is handled before anything is read, so it needs no code and overrides --print.
    if (parser.isSet(optReset)) {
        if (!AccessCode::ResetCode(strIni)) {
            err << "cannot write " << strIni << "\n";
            return 1;
        }
        err << "stored access code removed from " << strIni << "; the factory code applies\n";
        return 0;
    }

    QString strCode, strAgain;
    if (!ReadLine("New access code: ", strCode)) {
        err << "no code given\n";
        return 1;
    }
    const QString strProblem = CheckCode(strCode);
    if (!strProblem.isEmpty()) {
        err << strProblem << "\n";
        return 1;
    }
    // The second entry is asked only on a terminal; piped input is taken from its first line
    // alone.
    if (isatty(STDIN_FILENO)) {
        ReadLine("Repeat the access code: ", strAgain);
        if (strAgain != strCode) {
            err << "the two entries differ; nothing changed\n";
            return 1;
        }
    }

    // --print leaves the INI file untouched. The messages go to standard error, so standard output
    // carries only the record.
    if (parser.isSet(optPrint)) {
        QTextStream(stdout) << AccessCode::MakeRecord(strCode) << "\n";
        return 0;
    }
    if (!AccessCode::StoreCode(strIni, strCode)) {
        err << "cannot write " << strIni << "\n";
        return 1;
    }
    err << "access code hash stored in " << strIni << "\n";
    return 0;
}
