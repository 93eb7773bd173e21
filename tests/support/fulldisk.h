#ifndef FULLDISK_H
#define FULLDISK_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// A folder on a file system that runs out of space, for saves that must fail
// cleanly. As root a 16 KiB tmpfs is mounted there and, after the files a
// test places, filled up to the last block: every further write fails with
// "No space left on device". Where mounting is not allowed the process's file
// size limit is lowered instead while Fill() holds, so that any write past a
// few bytes fails ("File too large") as on a full disk.
class FullDisk
{
public:
    FullDisk()
    {
        m_strPath = m_dir.path() + QStringLiteral("/full");
        QDir().mkpath(m_strPath);
        m_bTmpfs = geteuid() == 0
            && mount("tmpfs", QFile::encodeName(m_strPath).constData(), "tmpfs", 0, "size=16k")
                == 0;
    }
    ~FullDisk()
    {
        Release();
        if (m_bTmpfs)
            umount2(QFile::encodeName(m_strPath).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    bool IsTmpfs() const { return m_bTmpfs; }
    QString Path() const { return m_strPath; }
    QString FilePath(const QString& strName) const { return m_strPath + '/' + strName; }

    // A file placed before the disk is filled.
    bool Place(const QString& strName, const QByteArray& baContent)
    {
        QFile file(FilePath(strName));
        return file.open(QIODevice::WriteOnly) && file.write(baContent) == baContent.size();
    }

    // From now on writes fail; on the tmpfs after nBytesFree more bytes (rounded
    // to its 4 KiB pages), so that a write can stop half-way.
    bool Fill(qint64 nBytesFree = 0)
    {
        if (m_bTmpfs) {
            QFile filler(FilePath(FillerName()));
            if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return false;
            const QByteArray baBlock(512, '\0');
            while (filler.write(baBlock) == baBlock.size()) { }
            return filler.resize(qMax<qint64>(0, filler.size() - nBytesFree));
        }
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(16 + nBytesFree);
        m_bLimited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        return m_bLimited;
    }

    // Space again (the filler stays, so only what a test removes is free).
    void Release()
    {
        if (m_bLimited)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        m_bLimited = false;
    }

    static QString FillerName() { return QStringLiteral("filler.bin"); }

    // The names in the folder other than the filler: what a failed save left behind.
    QStringList Entries() const
    {
        QStringList list = QDir(m_strPath).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        list.removeAll(FillerName());
        return list;
    }

private:
    QTemporaryDir m_dir;
    QString m_strPath;
    bool m_bTmpfs = false;
    bool m_bLimited = false;
    rlimit m_saved {};
};

#endif // FULLDISK_H
