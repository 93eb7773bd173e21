/*
 * Finds a model's boot-loader switch in its description data and builds the write-single-register
 * frame (function 0x06) that sends it, closed by a CRC.
 */
#include "bootloader.h"

#include "servoconv.h"
#include "servoframe.h"

bool FindBootloaderEntry(const QDomElement& iap, QString& strAddr, QString& strValue)
{
    // The first ADDR element whose id is ToBootloader wins; when none matches, strAddr and
    // strValue are left untouched.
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

QByteArray BootloaderRequest(const QString& strAddr, const QString& strValue, int nStation)
{
    // Write-one-register to the chosen station; only the first two bytes of each
    // text travel, as the description file gives them.
    const QByteArray baAddr = HexTextToBytes(strAddr);
    const QByteArray baValue = HexTextToBytes(strValue);
    QByteArray baCmd;
    // The station is cut to one byte, so 257 becomes 1; a text giving a single byte, such as 0x05,
    // travels padded as 05 00.
    baCmd.append(char(nStation & 0xFF));
    baCmd.append(char(0x06));
    baCmd.append(baAddr.size() > 0 ? baAddr.at(0) : char(0));
    baCmd.append(baAddr.size() > 1 ? baAddr.at(1) : char(0));
    baCmd.append(baValue.size() > 0 ? baValue.at(0) : char(0));
    baCmd.append(baValue.size() > 1 ? baValue.at(1) : char(0));
    AppendCrc16(baCmd);
    return baCmd;
}
