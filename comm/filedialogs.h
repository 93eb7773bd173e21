#ifndef FILEDIALOGS_H
#define FILEDIALOGS_H

// The pages' file dialogs: they open in the folder where the user last chose a
// file (in this run of the tool), and a name typed for saving without an
// extension gets the file kind's own. Header only: the pages link Qt Widgets,
// the communication library does not.

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// The folder of the file chosen last; empty before the first choice.
inline QString& LastFileDir()
{
    static QString strDir;
    return strDir;
}

// Where a dialog opens: the folder used last while it still exists, else strFallback.
inline QString StartFileDir(const QString& strFallback)
{
    const QString& strLast = LastFileDir();
    return !strLast.isEmpty() && QFileInfo(strLast).isDir() ? strLast : strFallback;
}

inline void RememberFileDir(const QString& strPath)
{
    if (!strPath.isEmpty())
        LastFileDir() = QFileInfo(strPath).absolutePath();
}

// strPath with "." and strSuffix added when its file name has no dot at all
// (the rule of QFileDialog's default suffix, which a native dialog may not apply).
inline QString WithDefaultSuffix(const QString& strPath, const QString& strSuffix)
{
    if (strPath.isEmpty() || strSuffix.isEmpty() || QFileInfo(strPath).fileName().contains('.'))
        return strPath;
    return strPath + QLatin1Char('.') + strSuffix;
}

// An existing file to open; empty when cancelled.
inline QString ChooseFileToOpen(QWidget* pParent, const QString& strCaption,
    const QString& strFallbackDir, const QString& strFilter)
{
    const QString strPath = QFileDialog::getOpenFileName(
        pParent, strCaption, StartFileDir(strFallbackDir), strFilter);
    RememberFileDir(strPath);
    return strPath;
}

// A file to save to, with strSuffix (e.g. "csv") added to a name typed without
// an extension; empty when cancelled.
inline QString ChooseFileToSave(QWidget* pParent, const QString& strCaption,
    const QString& strFallbackDir, const QString& strFilter, const QString& strSuffix)
{
    QFileDialog dialog(pParent, strCaption, StartFileDir(strFallbackDir), strFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(strSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString strPath = WithDefaultSuffix(dialog.selectedFiles().first(), strSuffix);
    RememberFileDir(strPath);
    return strPath;
}

#endif // FILEDIALOGS_H
