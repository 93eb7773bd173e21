/*
 * Launches the simulator with a model, a link path inside a temporary folder and a firmware
 * folder, then waits until it has announced its port and the link exists. Stdout and stderr are
 * merged into one gathered text that Start, Stop and Counter all read. The summary counts appear
 * in that text only once Stop has collected the last output.
 */
#include "simprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>

SimProcess::SimProcess()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SimProcess::~SimProcess()
{
    Stop();
}

QString SimProcess::Program()
{
    const QByteArray baDir = qgetenv("SERVO_BINARY_DIR");
    return QString::fromLocal8Bit(baDir) + QStringLiteral("/servo-drive-sim");
}

QString SimProcess::BundledModel()
{
    const QByteArray baDir = qgetenv("SERVO_SOURCE_DIR");
    return QString::fromLocal8Bit(baDir) + QStringLiteral("/servodata/TV-S200.xml");
}

bool SimProcess::Start(const QStringList& listArgs, const QString& strModel)
{
    // m_strProgram holds Program() unless SetProgram replaced it before this call.
    if (!QFileInfo::exists(m_strProgram)) {
        m_strError = QStringLiteral("no simulator at ") + m_strProgram;
        return false;
    }
    m_strLink = m_dir.path() + QStringLiteral("/tty");
    QStringList listAll { QStringLiteral("--model"), strModel.isEmpty() ? BundledModel() : strModel,
        QStringLiteral("--link"), m_strLink, QStringLiteral("--firmware-dir"), FirmwareDir() };
    // Extra options follow the fixed ones on the command line.
    listAll += listArgs;
    m_process.start(m_strProgram, listAll);
    if (!m_process.waitForStarted(5000)) {
        m_strError = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        m_process.waitForReadyRead(100);
        m_strOutput += QString::fromLocal8Bit(m_process.readAll());
        // Both the "port " announcement and the link file are required. The loop stops early if
        // the process has exited.
        if (m_strOutput.contains(QStringLiteral("port ")) && QFileInfo::exists(m_strLink))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    m_strError = QStringLiteral("simulator did not come up: ") + m_strOutput;
    return false;
}

void SimProcess::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Terminate gets 3 s before kill is used.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
    // Output printed at exit is only gathered here, so Counter reads it after Stop.
    m_strOutput += QString::fromLocal8Bit(m_process.readAll());
}

int SimProcess::Counter(const QString& strName) const
{
    // With output containing "3 writes" and strName "writes", the regex matches and returns 3. The
    // name is escaped so it matches literally, and the first occurrence wins.
    const QRegularExpression re(QStringLiteral("(\\d+) ") + QRegularExpression::escape(strName));
    const QRegularExpressionMatch match = re.match(m_strOutput);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
