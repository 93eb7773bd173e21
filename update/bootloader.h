#ifndef BOOTLOADER_H
#define BOOTLOADER_H

#include <QDomElement>
#include <QString>

// The boot-loader switch of a model: the "ToBootloader" entry of its IAP
// section, register and value with their "H"/"h" marks removed. False when
// the section names none.
bool FindBootloaderEntry(const QDomElement& iap, QString& strAddr, QString& strValue);

#endif // BOOTLOADER_H
