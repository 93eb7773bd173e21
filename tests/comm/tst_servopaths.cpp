/*
 * Tests the path helpers against a throwaway folder tree. Before each test, init makes a fresh
 * temporary root holding a fake installation, a working directory, and user config and data
 * folders that the XDG variables point to. Each case then creates only the files or folders it
 * needs and compares the helper's answer with a path under that root. init must run before any
 * helper is called, so that the environment already points into the new root.
 */
#include "servopaths.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Where the tool looks for its settings, drive models, manual and catalogue:
// a fake installation (prefix/bin, prefix/share) beside a working directory,
// with the user's folders (XDG_CONFIG_HOME, XDG_DATA_HOME) in the same scratch
// folder.
class TstServoPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_pRoot = nullptr;

    // Every expected path is built under the temporary root, so the values are absolute and change
    // from run to run.
    QString Path(const QString& strRelative) const { return m_pRoot->filePath(strRelative); }
    QString AppDir() const { return Path("prefix/bin"); }
    QString WorkDir() const { return Path("work"); }
    bool MakeDir(const QString& strRelative) const { return QDir().mkpath(Path(strRelative)); }
    // Creates the parent folders first, because opening a file for writing does not create them; a
    // failure in either step returns false, which the caller's QVERIFY catches.
    bool MakeFile(const QString& strRelative) const
    {
        if (!QDir().mkpath(QFileInfo(Path(strRelative)).absolutePath()))
            return false;
        QFile file(Path(strRelative));
        // The file is left empty; settingsFile relies on this to show that the working directory's
        // file wins even when it holds no keys.
        return file.open(QIODevice::WriteOnly);
    }

private slots:
    void init()
    {
        m_pRoot = new QTemporaryDir;
        QVERIFY(m_pRoot->isValid());
        QVERIFY(MakeDir("prefix/bin") && MakeDir("work"));
        // The variables are set again on every init because each test's root has a new path; this
        // keeps the user folders inside the scratch tree.
        qputenv("XDG_CONFIG_HOME", Path("user-config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path("user-data").toLocal8Bit());
    }
    void cleanup()
    {
        // Deleting the temporary directory removes the whole tree, so the next test starts with
        // only prefix/bin and work.
        delete m_pRoot;
        m_pRoot = nullptr;
    }

    // The installed folders follow the executable's folder, wherever the
    // installation was unpacked.
    void installedFoldersAreBesideBin()
    {
        // The data folder comes from the parent of bin: root/prefix/bin gives
        // root/prefix/share/talvortool.
        QCOMPARE(ServoInstalledDataDir(AppDir()), Path("prefix/share/talvortool"));
        QCOMPARE(ServoInstalledDocDir(AppDir()), Path("prefix/share/doc/talvortool"));
        QCOMPARE(ServoUserDataDir(), Path("user-data/talvortool"));
        QCOMPARE(ServoUserConfigDir(), Path("user-config/talvortool"));
    }

    // The working directory's file when there is one; else the user's, which
    // the first save creates together with its folder.
    void settingsFile()
    {
        const QString strUser = Path("user-config/talvortool/sysConfig.ini");
        // With no work/sysConfig.ini, the user's path is returned even though neither that file
        // nor its folder exists yet.
        QCOMPARE(ServoSettingsFile(WorkDir()), strUser);
        {
            QSettings settings(ServoSettingsFile(WorkDir()), QSettings::IniFormat);
            settings.setValue("ServoInfo/DevModel", "TV-S200");
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QVERIFY(QFileInfo(strUser).isFile());
        QCOMPARE(QSettings(ServoSettingsFile(WorkDir()), QSettings::IniFormat)
                     .value("ServoInfo/DevModel")
                     .toString(),
            QString("TV-S200"));

        // Once the working directory holds the file, even an empty one, it is chosen over the
        // user's file, which still holds DevModel.
        QVERIFY(MakeFile("work/sysConfig.ini"));
        QCOMPARE(ServoSettingsFile(WorkDir()), Path("work/sysConfig.ini"));
        QVERIFY(QSettings(ServoSettingsFile(WorkDir()), QSettings::IniFormat).allKeys().isEmpty());
    }

    // Which servodata folders exist, and which are listed: the first of beside
    // the executable, the working directory's and the installed one, then the
    // user's own.
    void modelFolders_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("listed");
        const QString strBeside = "prefix/bin/servodata";
        const QString strWork = "work/servodata";
        const QString strShare = "prefix/share/talvortool/servodata";
        const QString strUser = "user-data/talvortool/servodata";
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("installed only") << QStringList { strShare } << QStringList { strShare };
        QTest::newRow("working directory before installed")
            << QStringList { strShare, strWork } << QStringList { strWork };
        QTest::newRow("build folder before working directory")
            << QStringList { strShare, strWork, strBeside } << QStringList { strBeside };
        QTest::newRow("user's own after installed")
            << QStringList { strShare, strUser } << QStringList { strShare, strUser };
        QTest::newRow("user's own alone") << QStringList { strUser } << QStringList { strUser };
        QTest::newRow("user's own after working directory")
            << QStringList { strWork, strUser } << QStringList { strWork, strUser };
    }
    void modelFolders()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, listed);
        // Only folders that exist count: with share and work both present, only work is listed,
        // and the user's folder is appended after whichever one came first.
        for (const QString& strDir : existing)
            QVERIFY(MakeDir(strDir));
        QStringList listExpected;
        for (const QString& strDir : listed)
            listExpected.append(Path(strDir));
        QCOMPARE(ServoModelFolders(AppDir(), WorkDir()), listExpected);
    }

    void manualFile_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("found");
        const QString strWork = "work/help/Manual.pdf";
        const QString strBeside = "prefix/bin/help/Manual.pdf";
        const QString strDoc = "prefix/share/doc/talvortool/Manual.pdf";
        QTest::newRow("nowhere: the working directory's path") << QStringList() << strWork;
        QTest::newRow("installed") << QStringList { strDoc } << strDoc;
        QTest::newRow("beside the executable before installed")
            << QStringList { strDoc, strBeside } << strBeside;
        QTest::newRow("working directory first")
            << QStringList { strDoc, strBeside, strWork } << strWork;
        // Names are matched exactly, so a differently named PDF in help is not taken, and the
        // working directory's path is returned as the fallback.
        QTest::newRow("another language's manual is not taken")
            << QStringList { "work/help/说明.pdf" } << strWork;
    }
    void manualFile()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, found);
        for (const QString& strFile : existing)
            QVERIFY(MakeFile(strFile));
        // When no candidate exists, the answer still points into work/help, at a file that is not
        // there.
        QCOMPARE(ServoManualFile("Manual.pdf", AppDir(), WorkDir()), Path(found));
    }
};

QTEST_GUILESS_MAIN(TstServoPaths)
#include "tst_servopaths.moc"
