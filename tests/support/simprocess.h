#ifndef SIMPROCESS_H
#define SIMPROCESS_H

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Runs the real servo-drive-sim for a test: on the bundled model by default,
// serving a pseudo-terminal whose link lies in a private temporary folder.
class SimProcess
{
public:
    SimProcess();
    ~SimProcess();

    // Starts the simulator with extra options (e.g. {"--pace", "--split"}); false
    // with a reason in Error() when it does not come up within a few seconds.
    bool Start(const QStringList& listArgs = {}, const QString& strModel = QString());
    void Stop();

    QString PortPath() const { return m_strLink; }
    QString FirmwareDir() const { return m_dir.path() + QStringLiteral("/firmware"); }
    QString Error() const { return m_strError; }
    QString Output() const { return m_strOutput; }
    // A count of the summary the simulator prints when it ends ("3 writes"):
    // after Stop(); -1 when the output has none.
    int Counter(const QString& strName) const;

    // Another servo-drive-sim than the build tree's (an installed one).
    void SetProgram(const QString& strProgram) { m_strProgram = strProgram; }

    static QString Program(); // path of servo-drive-sim in the build tree
    static QString BundledModel(); // path of servodata/TV-S200.xml in the source tree

private:
    QProcess m_process;
    QString m_strProgram = Program();
    QTemporaryDir m_dir;
    QString m_strLink;
    QString m_strError;
    QString m_strOutput;
};

#endif // SIMPROCESS_H
