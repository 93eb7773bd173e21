#ifndef SERIALACCESS_H
#define SERIALACCESS_H

#include <QString>

class QSerialPort;

// Why a serial port did not open, in words the user can act on. A device the
// user may not read and write (on Linux usually root:dialout, mode 660) gets
// the group to join and how; anything else the port's own text.
QString SerialOpenErrorText(const QSerialPort& port);

// True when this process may not read and write the device at strPath.
bool SerialAccessDenied(const QString& strPath);

// The message for a device the user may not open: the group that owns it
// (read from the device) and the command that adds the user to it, or, when
// the group may not read and write it either, only that.
QString SerialPermissionText(const QString& strPath);

#endif // SERIALACCESS_H
