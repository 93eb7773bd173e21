#include "serialaccess.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

QString SerialOpenErrorText(const QSerialPort& port)
{
    if (port.error() == QSerialPort::PermissionError) {
        // The port's device: a bare name ("ttyUSB0") is one in /dev, as Qt opens it.
        // (QSerialPortInfo knows only the ports the system lists.)
        QString strPath = port.portName();
        if (!strPath.startsWith(QLatin1Char('/')))
            strPath.prepend(QStringLiteral("/dev/"));
        // Qt also says "permission" for a port another program holds locked.
        if (SerialAccessDenied(strPath))
            return SerialPermissionText(strPath);
    }
    return port.errorString();
}

bool SerialAccessDenied(const QString& strPath)
{
    const QByteArray baPath = QFile::encodeName(strPath);
    return access(baPath.constData(), R_OK | W_OK) != 0 && errno == EACCES;
}

QString SerialPermissionText(const QString& strPath)
{
    struct stat info
    {
    };
    if (stat(QFile::encodeName(strPath).constData(), &info) != 0
        || (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QCoreApplication::translate(
            "SerialAccess", "没有权限读写串口 %1：该设备的用户组也无读写权限，请联系管理员。")
            .arg(strPath);
    // The link opens its port on a worker thread: the reentrant lookup.
    group stuGroup {};
    group* pGroup = nullptr;
    std::vector<char> buffer(16384);
    getgrgid_r(info.st_gid, &stuGroup, buffer.data(), buffer.size(), &pGroup);
    const QString strGroup
        = pGroup ? QString::fromLocal8Bit(pGroup->gr_name) : QString::number(info.st_gid);
    return QCoreApplication::translate("SerialAccess",
        "没有权限读写串口 %1：该设备属于用户组 %2，当前用户须是该组成员。\n"
        "加入该组：sudo usermod -aG %2 $USER，然后注销并重新登录。")
        .arg(strPath, strGroup);
}
