#include "bootloader.h"

#include "servoconv.h"

bool FindBootloaderEntry(const QDomElement& iap, QString& strAddr, QString& strValue)
{
    for (QDomElement elem = iap.firstChildElement(QStringLiteral("ADDR")); !elem.isNull();
         elem = elem.nextSiblingElement(QStringLiteral("ADDR"))) {
        if (elem.attribute(QStringLiteral("id")) == QLatin1String("ToBootloader")) {
            strAddr = StripHexMark(elem.attribute(QStringLiteral("addr")));
            strValue = StripHexMark(elem.attribute(QStringLiteral("val")));
            return true;
        }
    }
    return false;
}
