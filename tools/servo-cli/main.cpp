// servo-cli: the tool's drive jobs from the command line.
#include "clicommon.h"
#include "clijobs.h"
#include "clitranslator.h"
#include "servolanguage.h"
#include "servopaths.h"
#include "servorecords.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTranslator>

#include <cstdio>

namespace {

int Usage(const QString& strError)
{
    const QByteArray ba = (QStringLiteral("servo-cli: ") + strError + QLatin1Char('\n')
        + Tr("用 servo-cli --help 查看用法") + QLatin1Char('\n'))
                              .toLocal8Bit();
    fwrite(ba.constData(), 1, size_t(ba.size()), stderr);
    return EXIT_USAGE;
}

void Print(const QString& strText)
{
    const QByteArray ba = strText.toLocal8Bit();
    fwrite(ba.constData(), 1, size_t(ba.size()), stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // The libraries' notes (dropped frames, each time-out, adapter chatter)
    // would mix with the results, which say what failed; QT_LOGGING_RULES
    // still turns them on.
    QLoggingCategory::setFilterRules(
        QStringLiteral("servo.*.debug=false\nservo.*.info=false\nservo.*.warning=false\nqt.canbus*."
                       "debug=false\nqt."
                       "canbus*.info=false"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("servo-cli"));
    RegisterServoMetaTypes();
    CliTranslator translator;
    QTranslator catalogue;
    if (CliTranslator::WantsEnglish()) {
        // servo-cli's own messages, the shared code's texts that the tool's
        // catalogue translates, and the description files' English names.
        QCoreApplication::installTranslator(&translator);
        for (const QString& strDir : ServoCatalogueDirs()) {
            if (catalogue.load(QStringLiteral("servo_en.qm"), strDir)) {
                QCoreApplication::installTranslator(&catalogue);
                break;
            }
        }
        SetCurrentServoLanguage(ServoLanguage::English);
    }

    const QStringList listArgs = QCoreApplication::arguments().mid(1);
    CliOptions stuOpts;
    QString strError;
    if (!ParseCommandLine(listArgs, stuOpts, strError))
        return Usage(strError);
    if (stuOpts.strCommand.isEmpty()) {
        if (!stuOpts.bHelp)
            return Usage(Tr("缺少命令"));
        Print(GeneralHelp());
        return EXIT_OK;
    }
    if (stuOpts.bHelp) {
        const QString strHelp = CommandHelp(stuOpts.strCommand);
        if (strHelp.isEmpty())
            return Usage(Tr("未知命令：%1").arg(stuOpts.strCommand));
        Print(strHelp);
        return EXIT_OK;
    }
    if (CommandHelp(stuOpts.strCommand).isEmpty())
        return Usage(Tr("未知命令：%1").arg(stuOpts.strCommand));
    if (stuOpts.strCommand == QLatin1String("selftest"))
        return PrintResult(RunSelftest(stuOpts, QCoreApplication::applicationFilePath()), stuOpts);

    FillDefaults(stuOpts);
    if (stuOpts.listPorts.size() > 1) {
        if (!stuOpts.strCan.isEmpty())
            return Usage(Tr("--can 与多个 --port 不能同时使用"));
        // Two jobs on one port would talk over each other to one drive.
        if (stuOpts.listPorts.removeDuplicates() > 0)
            return Usage(Tr("同一端口给出了多次"));
        // One file per drive, or every drive would write over the others'.
        const bool bParams = stuOpts.strCommand == QLatin1String("params");
        QString strPath;
        if (bParams && stuOpts.listArgs.value(0) == QLatin1String("save"))
            strPath = stuOpts.listArgs.value(1);
        else if (bParams || stuOpts.strCommand == QLatin1String("scope"))
            strPath = stuOpts.Value(QStringLiteral("--out"));
        if (!strPath.isEmpty() && !strPath.contains(QStringLiteral("{port}")))
            return Usage(Tr("多台驱动器时文件名须含 {port}，每台一个文件"));
        return RunParallel(stuOpts, listArgs, QCoreApplication::applicationFilePath());
    }
    const CliResult result = RunJob(stuOpts);
    if (result.nExit == EXIT_USAGE && !stuOpts.bJson)
        return Usage(result.strError);
    return PrintResult(result, stuOpts);
}
