#include "savefile.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString& strPath, const QByteArray& baContent, QString& strError)
{
    // Unbuffered, and written until done or refused: a write that stops
    // half-way (the disk filled up) is followed by one that fails outright,
    // which carries the system's reason.
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        strError = file.errorString();
        return false;
    }
    qint64 nDone = 0;
    while (nDone < baContent.size()) {
        const qint64 nWritten = file.write(baContent.constData() + nDone, baContent.size() - nDone);
        if (nWritten <= 0) {
            strError = file.errorString();
            file.cancelWriting();
            return false;
        }
        nDone += nWritten;
    }
    if (!file.commit()) {
        strError = file.errorString();
        return false;
    }
    return true;
}

bool CanSaveFile(const QString& strPath, QString& strError)
{
    QSaveFile probe(strPath);
    if (!probe.open(QIODevice::WriteOnly)) {
        strError = probe.errorString();
        return false;
    }
    probe.cancelWriting();
    return true;
}
