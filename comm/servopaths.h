#ifndef SERVOPATHS_H
#define SERVOPATHS_H

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>

// Where the tool finds its files. The working directory (and the build folder
// beside the executable) come first, so a tool run from its build folder or a
// folder of its own keeps working as it always has; an installed tool falls
// back to its share folders (found from the executable's folder, so an
// installation moved elsewhere as a whole still finds them) and to the user's
// own folders (XDG_DATA_HOME, XDG_CONFIG_HOME).

// Name of the tool's folders under share/, share/doc/ and the per-user folders.
QString ServoFolderName();

// The installed share and doc folders of a tool whose executable is in strAppDir.
QString ServoInstalledDataDir(const QString& strAppDir);
QString ServoInstalledDocDir(const QString& strAppDir);

// ~/.local/share/<tool> and ~/.config/<tool> (or their XDG_* replacements).
QString ServoUserDataDir();
QString ServoUserConfigDir();

// sysConfig.ini: the working directory's when it exists, else the one in the
// user's configuration folder (a first save creates it and its folder).
QString ServoSettingsFile(const QString& strWorkDir = QDir::currentPath());

// The folders whose *.xml files are the drive models, in listing order: the
// first that exists of servodata/ beside the executable, in the working
// directory and in the installed share folder, then the user's own
// servodata/ when it exists.
QStringList ServoModelFolders(const QString& strAppDir = QCoreApplication::applicationDirPath(),
    const QString& strWorkDir = QDir::currentPath());

// The manual strName (e.g. "Manual.pdf"): from help/ in the working directory,
// help/ beside the executable, then the installed doc folder. None there: the
// working directory's help/strName, so a message can say where it was sought.
QString ServoManualFile(const QString& strName,
    const QString& strAppDir = QCoreApplication::applicationDirPath(),
    const QString& strWorkDir = QDir::currentPath());

// Folders searched for the tool's compiled catalogues, in order: translations/
// beside the executable, in the working directory, in the installed share folder.
QStringList ServoCatalogueDirs(const QString& strAppDir = QCoreApplication::applicationDirPath(),
    const QString& strWorkDir = QDir::currentPath());

#endif // SERVOPATHS_H
