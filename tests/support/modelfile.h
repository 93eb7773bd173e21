#ifndef MODELFILE_H
#define MODELFILE_H

#include "servodatactl.h"
#include <QFile>
#include <QTemporaryDir>

// Writes a description file into dir as model.xml and loads it as the drive
// model. Returns the store's result (0 when loaded), -1 when it cannot be written.
inline int LoadModelText(const QTemporaryDir& dir, const char* pszXml)
{
    QFile file(dir.filePath(QStringLiteral("model.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pszXml) < 0)
        return -1;
    file.close();
    return ServoDataCtl::GetInstance()->LoadFile(file.fileName());
}

#endif // MODELFILE_H
