#include "ptypair.h"
#include "serialaccess.h"

#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// A serial port the user may not open: the message names the group that owns
// the device and how to join it.
class TstSerialAccess : public QObject
{
    Q_OBJECT

    // A group of this system other than the process's own: dialout where it exists.
    static bool OtherGroup(gid_t& nGid, QString& strName)
    {
        const group* pGroup = getgrnam("dialout");
        if (!pGroup) {
            setgrent();
            while ((pGroup = getgrent()) && pGroup->gr_gid == getegid()) { }
            endgrent();
        }
        if (!pGroup)
            return false;
        nGid = pGroup->gr_gid;
        strName = QString::fromLocal8Bit(pGroup->gr_name);
        return true;
    }

private slots:
    void messageNamesTheDevicesGroup_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("joinGroup");
        QTest::newRow("group may read and write") << 0660 << true;
        QTest::newRow("group may only read") << 0640 << false;
        QTest::newRow("owner only") << 0600 << false;
    }
    void messageNamesTheDevicesGroup()
    {
        QFETCH(int, mode);
        QFETCH(bool, joinGroup);
        gid_t nGid = 0;
        QString strGroup;
        if (!OtherGroup(nGid, strGroup))
            QSKIP("no group to give the file");
        QTemporaryFile file;
        QVERIFY(file.open());
        const QByteArray baPath = QFile::encodeName(file.fileName());
        // The owner may give a file to any group only as root; else to one of its own.
        if (chown(baPath.constData(), uid_t(-1), nGid) != 0) {
            nGid = getegid();
            strGroup = QString::fromLocal8Bit(getgrgid(nGid)->gr_name);
        }
        QVERIFY(chmod(baPath.constData(), mode_t(mode)) == 0);
        const QString strText = SerialPermissionText(file.fileName());
        QVERIFY2(strText.contains(file.fileName()), qPrintable(strText));
        if (joinGroup) {
            QVERIFY2(
                strText.contains(QStringLiteral("用户组 %1").arg(strGroup)), qPrintable(strText));
            QVERIFY2(strText.contains(QStringLiteral("sudo usermod -aG %1 $USER").arg(strGroup)),
                qPrintable(strText));
            QVERIFY(strText.contains("注销并重新登录"));
        } else {
            QVERIFY2(!strText.contains("usermod"), qPrintable(strText));
        }
    }

    // The link's failed open as a user outside the device's group sees it:
    // servo-cli run as nobody on a pseudo-terminal given to dialout, mode 660.
    void linkSaysWhichGroupToJoin()
    {
        if (geteuid() != 0)
            QSKIP("needs root to run servo-cli as another user");
        const group* pDialout = getgrnam("dialout");
        if (!pDialout)
            QSKIP("no dialout group");
        PtyPair pty;
        QVERIFY(pty.IsValid());
        QVERIFY(!SerialAccessDenied(pty.SlavePath()));
        const QByteArray baSlave = QFile::encodeName(pty.SlavePath());
        QVERIFY(chown(baSlave.constData(), 0, pDialout->gr_gid) == 0);
        QVERIFY(chmod(baSlave.constData(), 0660) == 0);

        QProcess cli;
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.setWorkingDirectory(QDir::tempPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LC_ALL");
        env.remove("LC_MESSAGES");
        env.insert("LANG", "C.UTF-8"); // servo-cli's Chinese messages
        cli.setProcessEnvironment(env);
        cli.start("setpriv",
            { "--reuid=65534", "--regid=65534", "--clear-groups",
                qEnvironmentVariable("SERVO_BINARY_DIR") + "/servo-cli", "--port", pty.SlavePath(),
                "--model", "TV-S200", "info" });
        QVERIFY(cli.waitForFinished(20000));
        const QString strOutput = QString::fromLocal8Bit(cli.readAll());
        QCOMPARE(cli.exitCode(), 3);
        QVERIFY2(strOutput.contains(QStringLiteral("用户组 dialout")), qPrintable(strOutput));
        QVERIFY2(strOutput.contains(QStringLiteral("sudo usermod -aG dialout $USER")),
            qPrintable(strOutput));
    }
};

QTEST_GUILESS_MAIN(TstSerialAccess)
#include "tst_serialaccess.moc"
