#ifndef SAVEFILE_H
#define SAVEFILE_H

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// Files the user saves (parameter files, recordings) are written whole to a
// temporary file beside the target, which replaces the old file only once
// every byte is on disk: a full disk, a failed write or a crash leaves the old
// file as it was. strError receives the system's reason for a failure.
bool SaveFileAtomically(const QString& strPath, const QByteArray& baContent, QString& strError);

// The same in pieces, for content too large to be made whole first: Open,
// Write as often as needed, then Commit (or Cancel, which keeps the old file).
// After a failure Error() holds the system's reason and the old file stays.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString& strPath);
    ~AtomicFileWriter(); // cancels what was not committed
    bool Open();
    bool Write(const QByteArray& baPart);
    bool Commit();
    void Cancel();
    QString Error() const { return m_strError; }

private:
    QSaveFile m_file;
    QString m_strError;
};

// True when a file can be saved as strPath (a temporary file is made there
// and removed again; the old file is not touched).
bool CanSaveFile(const QString& strPath, QString& strError);

#endif // SAVEFILE_H
