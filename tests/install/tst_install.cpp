#include "simprocess.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The Debian package as a user gets it: built by cpack from this build,
// unpacked into a scratch root, its desktop entry and AppStream file checked by
// Debian's validators, and the installed tool started headless from a folder
// of its own against the installed simulated drive.
class TstInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scratch;
    QString m_strRoot; // the unpacked package: <root>/usr/bin/TalvorTool, ...
    QString m_strPackage;

    QString Usr(const QString& strRelative) const { return m_strRoot + "/usr/" + strRelative; }

    // Runs a program to its end; its output merged, for the failure message.
    static bool Run(const QString& strProgram, const QStringList& listArgs, QString* pOutput,
        int nTimeoutMs = 120000, const QString& strWorkDir = QString())
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!strWorkDir.isEmpty())
            process.setWorkingDirectory(strWorkDir);
        process.start(strProgram, listArgs);
        const bool bDone = process.waitForFinished(nTimeoutMs);
        *pOutput = QString::fromLocal8Bit(process.readAll());
        if (!bDone) {
            *pOutput += QStringLiteral("\n(did not finish: %1)").arg(process.errorString());
            process.kill();
            process.waitForFinished(1000);
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        const QString strBuild = QString::fromLocal8Bit(qgetenv("SERVO_BINARY_DIR"));
        const QString strCpack = QString::fromLocal8Bit(qgetenv("SERVO_CPACK"));
        QVERIFY2(!strBuild.isEmpty() && !strCpack.isEmpty(), "SERVO_BINARY_DIR, SERVO_CPACK");
        QElapsedTimer timer;
        timer.start();
        QString strOutput;
        QVERIFY2(Run(strCpack,
                     { "-G", "DEB", "--config", strBuild + "/CPackConfig.cmake", "-B",
                         m_scratch.filePath("package") },
                     &strOutput, 240000, strBuild),
            qPrintable(strOutput));
        const QStringList listDebs
            = QDir(m_scratch.filePath("package")).entryList({ "*.deb" }, QDir::Files);
        QCOMPARE(listDebs.size(), 1);
        m_strPackage = m_scratch.filePath("package/" + listDebs.first());
        m_strRoot = m_scratch.filePath("root");
        QVERIFY2(Run("dpkg", { "-x", m_strPackage, m_strRoot }, &strOutput), qPrintable(strOutput));
        qInfo("package built and unpacked in %lld ms", timer.elapsed());
    }

    // Computed from the programs' shared libraries, not written by hand.
    void dependenciesAreComputed()
    {
        QString strDepends;
        QVERIFY(Run("dpkg-deb", { "--field", m_strPackage, "Depends" }, &strDepends));
        for (const QString& strPackage : { "libc6", "libstdc++6", "libqcustomplot" })
            QVERIFY2(strDepends.contains(strPackage), qPrintable(strDepends));
        QVERIFY2(
            strDepends.contains(QRegularExpression("libqt[56]widgets")), qPrintable(strDepends));
        QVERIFY2(
            strDepends.contains(QRegularExpression("libqt[56]serialport")), qPrintable(strDepends));
    }

    void layout()
    {
        for (const QString& strFile :
            { "bin/TalvorTool", "bin/servo-drive-sim", "bin/servo-cli", "bin/servo-access-code" })
            QVERIFY2(QFileInfo(Usr(strFile)).isExecutable(), qPrintable(strFile));
        for (const QString& strFile :
            { "share/talvortool/servodata/TV-S200.xml", "share/talvortool/translations/servo_en.qm",
                "share/doc/talvortool/Manual.pdf", "share/doc/talvortool/说明.pdf",
                "share/icons/hicolor/scalable/apps/example.talvor_servo.TalvorTool.svg" })
            QVERIFY2(QFileInfo(Usr(strFile)).isFile(), qPrintable(strFile));
        // Every size of the theme is the picture of that size.
        int nSizes = 0;
        QDirIterator it(
            Usr("share/icons/hicolor"), { "*.png" }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString strPath = it.next();
            const QImage image(strPath);
            const int nSize = strPath.section('/', -3, -3).section('x', 0, 0).toInt();
            QVERIFY2(!image.isNull() && image.width() == nSize && image.height() == nSize,
                qPrintable(strPath));
            ++nSizes;
        }
        QVERIFY(nSizes >= 6);
    }

    void validators()
    {
        const QString strDesktop
            = Usr("share/applications/example.talvor_servo.TalvorTool.desktop");
        QString strOutput;
        QVERIFY2(Run("desktop-file-validate", { strDesktop }, &strOutput), qPrintable(strOutput));
        QVERIFY2(strOutput.trimmed().isEmpty(), qPrintable(strOutput)); // no warnings either
        QVERIFY2(Run("appstreamcli",
                     { "validate", "--no-net",
                         Usr("share/metainfo/example.talvor_servo.TalvorTool.metainfo.xml") },
                     &strOutput),
            qPrintable(strOutput));
        // The entry starts the installed program and shows the installed icon.
        const QSettings entry(strDesktop, QSettings::IniFormat);
        QVERIFY(QFileInfo(Usr("bin/" + entry.value("Desktop Entry/Exec").toString())).isFile());
        QVERIFY(QFileInfo::exists(Usr("share/icons/hicolor/48x48/apps/"
            + entry.value("Desktop Entry/Icon").toString() + ".png")));
    }

    // The installed tool, from a folder without servodata/ or sysConfig.ini:
    // the models come from the installed share folder, the connection from the
    // user's configuration folder, the English catalogue from the share folder.
    void installedToolConnects()
    {
        SimProcess sim;
        sim.SetProgram(Usr("bin/servo-drive-sim"));
        QVERIFY2(
            sim.Start({}, Usr("share/talvortool/servodata/TV-S200.xml")), qPrintable(sim.Error()));

        QTemporaryDir work;
        QTemporaryDir home;
        {
            QSettings ini(home.filePath("config/talvortool/sysConfig.ini"), QSettings::IniFormat);
            ini.setValue("ServoInfo/DevModel", "TV-S200");
            ini.setValue("ServoInfo/DevType", "MODBUS");
            ini.setValue("ServoInfo/DevPort", sim.PortPath());
            ini.setValue("ServoInfo/DevBaud", 115200);
        }
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.setWorkingDirectory(work.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        tool.setProcessEnvironment(env);
        const QString strShot = work.filePath("shot.png");
        const QString strLog = work.filePath("traffic.log");
        QElapsedTimer timer;
        timer.start();
        tool.start(Usr("bin/TalvorTool"),
            { "--connect", "--open", "params", "--lang", "en", "--log", strLog, "--screenshot",
                strShot, "--screenshot-delay", "2500" });
        QVERIFY(tool.waitForFinished(30000));
        const QString strOutput = QString::fromLocal8Bit(tool.readAll());
        QVERIFY2(tool.exitCode() == 0, qPrintable(strOutput));
        qInfo("installed tool ran for %lld ms", timer.elapsed());
        QVERIFY2(!strOutput.contains("servo_en.qm not found"), qPrintable(strOutput));
        QVERIFY(!QImage(strShot).isNull());
        QVERIFY(!QFileInfo::exists(work.filePath("sysConfig.ini")));

        // Connected: the drive answered reads (the alarm register's and the
        // parameter window's block reads).
        QFile log(strLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString strTraffic = QString::fromLatin1(log.readAll());
        const int nAnswers = strTraffic.count(QRegularExpression(" RX 01 03 "));
        QVERIFY2(nAnswers >= 3, qPrintable(strTraffic.left(2000)));
    }

    // servo-cli's self-test starts the installed simulator on the installed model.
    void installedCliSelftest()
    {
        QTemporaryDir work;
        QString strOutput;
        QVERIFY2(Run(Usr("bin/servo-cli"), { "selftest" }, &strOutput, 60000, work.path()),
            qPrintable(strOutput));
    }
};

QTEST_MAIN(TstInstall)
#include "tst_install.moc"
