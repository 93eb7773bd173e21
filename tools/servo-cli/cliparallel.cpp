// The same job on several drives at once: one child process per port (the
// servo manager is one per process), each reporting in JSON.
#include "clijobs.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The command line without its ports and without --json.
QStringList ArgsWithoutPorts(const QStringList& listArgs)
{
    // Copies every argument except the port options and --json. A separate --port or --ports-file
    // also drops the value after it, so ["params","get","--port","COM3","P0.05"] becomes
    // ["params","get","P0.05"].
    QStringList listOut;
    for (int i = 0; i < listArgs.size(); ++i) {
        const QString& strArg = listArgs.at(i);
        if (strArg == QLatin1String("--port") || strArg == QLatin1String("--ports-file")) {
            ++i;
            continue;
        }
        if (strArg.startsWith(QLatin1String("--port="))
            || strArg.startsWith(QLatin1String("--ports-file="))
            || strArg == QLatin1String("--json"))
            continue;
        listOut.append(strArg);
    }
    return listOut;
}

// Text goes out in the local 8-bit encoding and is flushed at once, so each drive's line appears
// as soon as it is written, even when stdout is a pipe.
void Write(FILE* pFile, const QString& strText)
{
    const QByteArray ba = strText.toLocal8Bit();
    fwrite(ba.constData(), 1, size_t(ba.size()), pFile);
    fflush(pFile);
}

} // namespace

int RunParallel(const CliOptions& stuOpts, const QStringList& listArgs, const QString& strProgram)
{
    // Each child gets the base arguments behind its own --json --port pair, and every child's
    // environment carries SERVO_CLI_CHILD=1.
    const QStringList listBase = ArgsWithoutPorts(listArgs);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SERVO_CLI_CHILD"), QStringLiteral("1"));
    std::vector<std::unique_ptr<QProcess>> vecChildren;
    QEventLoop loop;
    int nRunning = 0;
    for (const QString& strPort : stuOpts.listPorts) {
        auto pChild = std::make_unique<QProcess>();
        pChild->setProcessEnvironment(env);
        // nRunning counts the children not yet done, and the loop quits when the last one
        // finishes.
        QObject::connect(pChild.get(),
            QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, [&] {
                if (--nRunning == 0)
                    loop.quit();
            });
        // In Qt a child that fails to start emits no finished signal, so that error also counts it
        // as done. Other errors are followed by finished and are left to that handler, so no child
        // is counted twice.
        QObject::connect(pChild.get(), &QProcess::errorOccurred, &loop,
            [&, p = pChild.get()](QProcess::ProcessError eError) {
                if (eError == QProcess::FailedToStart && --nRunning == 0)
                    loop.quit();
                Q_UNUSED(p)
            });
        // The count goes up before start() because a failure to start may be reported during
        // start() itself, and the count must not reach zero while later children are still to be
        // started.
        ++nRunning;
        pChild->start(strProgram,
            QStringList { QStringLiteral("--json"), QStringLiteral("--port"), strPort } + listBase);
        vecChildren.push_back(std::move(pChild));
    }
    Progress(Tr("%1 台驱动器同时运行…").arg(vecChildren.size()));
    // If every child already failed while starting, the count is zero and nothing would ever quit
    // the loop, so it is entered only while some child is still running.
    if (nRunning > 0)
        loop.exec();
    Progress(QString());

    int nWorst = EXIT_OK;
    int nGood = 0;
    for (size_t i = 0; i < vecChildren.size(); ++i) {
        QProcess& child = *vecChildren.at(i);
        // Children were made in port order, so index i belongs to the i-th port.
        const QString strPort = stuOpts.listPorts.at(int(i));
        QJsonObject json;
        // The result is the last line of the child's output that parses as a non-empty JSON
        // object, scanning from the end. The empty piece after a trailing newline fails to parse
        // and is passed over.
        const QList<QByteArray> listOut = child.readAllStandardOutput().split('\n');
        for (auto it = listOut.crbegin(); it != listOut.crend() && json.isEmpty(); ++it)
            json = QJsonDocument::fromJson(*it).object();
        // The child's own code counts only when it started and exited normally. A crash or a
        // failure to start counts as EXIT_DRIVE.
        int nExit
            = child.exitStatus() == QProcess::NormalExit && child.error() != QProcess::FailedToStart
            ? child.exitCode()
            : EXIT_DRIVE;
        if (json.isEmpty()) {
            // A child that gave no result failed, whatever its code says.
            nExit = qMax(nExit, int(EXIT_DRIVE));
            const QString strErr = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
            json.insert(QStringLiteral("ok"), false);
            json.insert(QStringLiteral("exit"), nExit);
            json.insert(QStringLiteral("error"), strErr.isEmpty() ? child.errorString() : strErr);
        }
        // Exit codes are ranked by value: the largest one seen is returned, and only EXIT_OK
        // counts a drive as good.
        nWorst = qMax(nWorst, nExit);
        if (nExit == EXIT_OK)
            ++nGood;
        json.insert(QStringLiteral("port"), strPort);
        // The child's text lines are taken out of the JSON. JSON output therefore leaves them out,
        // and text output joins them with "; " into one line per drive.
        const QStringList listLines = json.take(QStringLiteral("lines")).toVariant().toStringList();
        if (stuOpts.bJson) {
            Write(stdout,
                QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) + '\n');
        } else {
            const QString strText = nExit == EXIT_OK
                ? listLines.join(QStringLiteral("; "))
                : json.value(QStringLiteral("error"))
                      .toString()
                      .replace(QLatin1Char('\n'), QStringLiteral("; "));
            Write(stdout,
                QStringLiteral("%1: %2 (%3) %4\n")
                    .arg(strPort, nExit == EXIT_OK ? Tr("成功") : Tr("失败"))
                    .arg(nExit)
                    .arg(strText));
        }
    }
    const int nDrives = int(vecChildren.size());
    // The summary comes after every drive line. With 3 drives of which one failed, it reports
    // drives 3, ok 2, failed 1 and the worst exit code.
    if (stuOpts.bJson) {
        const QJsonObject summary { { QStringLiteral("summary"),
                                        QJsonObject { { QStringLiteral("drives"), nDrives },
                                            { QStringLiteral("ok"), nGood },
                                            { QStringLiteral("failed"), nDrives - nGood } } },
            { QStringLiteral("exit"), nWorst } };
        Write(stdout,
            QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) + '\n');
    } else {
        Write(stdout,
            Tr("共 %1 台驱动器：%2 台成功，%3 台失败\n")
                .arg(nDrives)
                .arg(nGood)
                .arg(nDrives - nGood));
    }
    return nWorst;
}
