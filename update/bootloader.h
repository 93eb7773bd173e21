#ifndef BOOTLOADER_H
#define BOOTLOADER_H

#include <QByteArray>
#include <QDomElement>
#include <QString>

// The boot-loader switch of a model: the "ToBootloader" entry of its IAP
// section, register and value with their "H"/"h" marks removed. False when
// the section names none.
bool FindBootloaderEntry(const QDomElement& iap, QString& strAddr, QString& strValue);

// The boot-loader switch: write strValue to register strAddr (hexadecimal
// texts of the description file) at station nStation, with its CRC.
QByteArray BootloaderRequest(const QString& strAddr, const QString& strValue, int nStation);

#endif // BOOTLOADER_H
