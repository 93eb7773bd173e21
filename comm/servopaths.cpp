/*
 * Works out where the tool's settings file, drive models, manuals and translation catalogues live
 * by joining candidate folders and, for most lookups, checking which of them exist. Every path
 * goes through Join, which cleans it, so the relative install hops such as ../share become plain
 * paths. The working directory or the executable's folder come before the installed share or doc
 * folders, and the per-user folders from QStandardPaths come last.
 */
#include "servopaths.h"

#include <QFileInfo>
#include <QStandardPaths>

// Set by the build from its install layout (bin/ to share/<tool>, share/doc/<tool>).
#ifndef SERVO_FOLDER_NAME
#define SERVO_FOLDER_NAME "talvortool"
#endif
#ifndef SERVO_BIN_TO_DATA
// These defaults are built by string-literal concatenation, so a build that sets only
// SERVO_FOLDER_NAME still gets share paths that match it.
#define SERVO_BIN_TO_DATA "../share/" SERVO_FOLDER_NAME
#endif
#ifndef SERVO_BIN_TO_DOC
#define SERVO_BIN_TO_DOC "../share/doc/" SERVO_FOLDER_NAME
#endif

namespace {

QString Join(const QString& strDir, const QString& strName)
{
    // cleanPath folds the '..' and any doubled slash, e.g. /opt/t/bin joined with
    // ../share/talvortool gives /opt/t/share/talvortool.
    return QDir::cleanPath(strDir + QLatin1Char('/') + strName);
}

bool IsDir(const QString& strPath)
{
    return QFileInfo(strPath).isDir();
}

} // namespace

QString ServoFolderName()
{
    return QStringLiteral(SERVO_FOLDER_NAME);
}

QString ServoInstalledDataDir(const QString& strAppDir)
{
    return Join(strAppDir, QStringLiteral(SERVO_BIN_TO_DATA));
}

QString ServoInstalledDocDir(const QString& strAppDir)
{
    return Join(strAppDir, QStringLiteral(SERVO_BIN_TO_DOC));
}

QString ServoUserDataDir()
{
    return Join(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), ServoFolderName());
}

QString ServoUserConfigDir()
{
    return Join(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), ServoFolderName());
}

QString ServoSettingsFile(const QString& strWorkDir)
{
    const QString strName = QStringLiteral("sysConfig.ini");
    const QString strLocal = Join(strWorkDir, strName);
    // A settings file in the working directory wins even when the user's folder also has one;
    // otherwise the user's path is returned whether or not the file exists yet.
    if (QFileInfo::exists(strLocal))
        return strLocal;
    return Join(ServoUserConfigDir(), strName);
}

QStringList ServoModelFolders(const QString& strAppDir, const QString& strWorkDir)
{
    const QString strName = QStringLiteral("servodata");
    QStringList listFolders;
    for (const QString& strDir : { Join(strAppDir, strName), Join(strWorkDir, strName),
             Join(ServoInstalledDataDir(strAppDir), strName) }) {
        if (IsDir(strDir)) {
            listFolders.append(strDir);
            // Only the first existing candidate of the three is kept, so a servodata folder beside
            // the executable hides the working directory's and the installed one.
            break;
        }
    }
    const QString strUser = Join(ServoUserDataDir(), strName);
    // The user's folder is added on top of that choice, unless it is the same cleaned path already
    // chosen, so no folder is listed twice.
    if (IsDir(strUser) && !listFolders.contains(strUser))
        listFolders.append(strUser);
    return listFolders;
}

QString ServoManualFile(const QString& strName, const QString& strAppDir, const QString& strWorkDir)
{
    const QString strLocal = Join(strWorkDir, QStringLiteral("help/") + strName);
    // The installed doc folder holds the manual directly, with no help/ subfolder, unlike the two
    // local candidates.
    for (const QString& strPath : { strLocal, Join(strAppDir, QStringLiteral("help/") + strName),
             Join(ServoInstalledDocDir(strAppDir), strName) }) {
        if (QFileInfo(strPath).isFile())
            return strPath;
    }
    return strLocal;
}

QStringList ServoCatalogueDirs(const QString& strAppDir, const QString& strWorkDir)
{
    const QString strName = QStringLiteral("translations");
    // Nothing is checked for existence here: all three candidates are returned, in order, for the
    // caller to search.
    return { Join(strAppDir, strName), Join(strWorkDir, strName),
        Join(ServoInstalledDataDir(strAppDir), strName) };
}
