/*
 * Wraps QSaveFile so a save replaces its target only on commit: AtomicFileWriter records the error
 * text of a failed Open, Write or Commit, SaveFileAtomically runs the three in order, and
 * CanSaveFile only opens and cancels.
 */
#include "savefile.h"

#include <QSaveFile>

AtomicFileWriter::AtomicFileWriter(const QString& strPath)
    : m_file(strPath)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool AtomicFileWriter::Open()
{
    // Unbuffered, and written until done or refused: a write that stops
    // half-way (the disk filled up) is followed by one that fails outright,
    // which carries the system's reason.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_strError = m_file.errorString();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Write(const QByteArray& baPart)
{
    qint64 nDone = 0;
    while (nDone < baPart.size()) {
        const qint64 nWritten = m_file.write(baPart.constData() + nDone, baPart.size() - nDone);
        // write may take fewer bytes than asked, so the loop resumes after them; 0 or -1 discards
        // the write, so a later Commit cannot replace the target.
        if (nWritten <= 0) {
            m_strError = m_file.errorString();
            m_file.cancelWriting();
            return false;
        }
        nDone += nWritten;
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (!m_file.commit()) {
        m_strError = m_file.errorString();
        return false;
    }
    return true;
}

void AtomicFileWriter::Cancel()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool SaveFileAtomically(const QString& strPath, const QByteArray& baContent, QString& strError)
{
    AtomicFileWriter writer(strPath);
    // A failed step skips the rest, and the writer's destructor then discards the temporary file.
    const bool bOk = writer.Open() && writer.Write(baContent) && writer.Commit();
    strError = writer.Error();
    return bOk;
}

bool CanSaveFile(const QString& strPath, QString& strError)
{
    QSaveFile probe(strPath);
    if (!probe.open(QIODevice::WriteOnly)) {
        strError = probe.errorString();
        return false;
    }
    // Cancelling lets QSaveFile delete the temporary file instead of renaming it over strPath.
    probe.cancelWriting();
    return true;
}
