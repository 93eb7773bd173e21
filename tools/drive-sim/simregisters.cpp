/*
 * Builds a simulated drive's register map from the sections of a description document, and
 * supplies the synthetic oscilloscope signal. LoadSimRegisters runs one loader per section in a
 * fixed order, and each loader writes into the same SimRegisters. Parameters set their defaults.
 * The alarm, status, debug, monitor and boot-loader entries set their registers to zero and record
 * the addresses the drive reacts to. Most loaders call Set on an address even if it already
 * exists, so a register named in two sections ends up with the value the later loader gives it.
 * Only LoadAdjust skips registers that already exist.
 */
#include "simregisters.h"

#include "registertype.h"
#include "servoconv.h"

#include <QtMath>

// An empty or missing attribute gives -1, so callers can skip the element. Any other text is read
// by HexTextToNumber, and only its low 16 bits are kept, so an address above 0xFFFF wraps around.
static int AddrOf(const QString& strText)
{
    const QString strAddr = StripHexMark(strText).trimmed();
    if (strAddr.isEmpty())
        return -1;
    return int(HexTextToNumber(strAddr) & 0xFFFF);
}

// Unlike AddrOf, this has no -1 case for absent text: the masked number is returned as it is.
static quint16 HexValue(const QString& strText)
{
    return quint16(HexTextToNumber(StripHexMark(strText).trimmed()) & 0xFFFF);
}

// Whether the drive holds a value of this type as signed: as the register type
// says for the decimal types; hexadecimal and unknown types count as signed
// unless their text starts with "U".
static bool SimSigned(const QString& strType)
{
    const RegTypeInfo& info = RegTypeInfoOf(ParseRegType(strType));
    if (info.IsKnown() && !info.bHex)
        return info.bSigned;
    return !strType.startsWith(QLatin1Char('U'));
}

// Any text that toLongLong rejects in base 10 yields nDefault. A missing attribute does too, and
// so does a hex form such as 0x10.
static qint64 DecimalOr(const QString& strText, qint64 nDefault)
{
    bool bOk = false;
    const qint64 n = strText.trimmed().toLongLong(&bOk);
    return bOk ? n : nDefault;
}

// Walks every child element of each PARAMGROUP, whatever its tag, and skips those without an
// address. The default is parsed as hex or decimal according to the register type. Parameters that
// span more than one register are stored as 32-bit values.
static void LoadParams(const QDomElement& section, SimRegisters& regs)
{
    for (QDomElement group = section.firstChildElement(QStringLiteral("PARAMGROUP"));
         !group.isNull(); group = group.nextSiblingElement(QStringLiteral("PARAMGROUP"))) {
        for (QDomElement param = group.firstChildElement(); !param.isNull();
             param = param.nextSiblingElement()) {
            const int nAddr = AddrOf(param.attribute(QStringLiteral("addr")));
            if (nAddr < 0)
                continue;
            const QString strType = param.attribute(QStringLiteral("type"));
            const RegTypeInfo& info = RegTypeInfoOf(ParseRegType(strType));
            const QString strDef = param.attribute(QStringLiteral("def")).trimmed();
            qint64 nDef = 0;
            // Hex defaults drop any 0x or 0X before base-16 parsing. Text that still does not
            // parse gives 0.
            if (info.bHex) {
                QString strHex = strDef;
                strHex.remove(QStringLiteral("0x")).remove(QStringLiteral("0X"));
                nDef = StripHexMark(strHex).toLongLong(nullptr, 16);
            } else {
                nDef = DecimalOr(strDef, 0);
            }
            // Only the first matching single-register parameter becomes the station parameter,
            // because nStationAddr is no longer negative after that. A 32-bit parameter never
            // takes this role.
            if (regs.nStationAddr < 0 && info.nRegisters == 1
                && (param.attribute(QStringLiteral("id")) == QLatin1String("P0.19")
                    || param.attribute(QStringLiteral("name")).contains(QStringLiteral("站号"))))
                regs.nStationAddr = nAddr;
            if (info.nRegisters > 1) {
                // quint32(nDef) keeps the low 32 bits, so a default of -1 is stored as 0xFFFF in
                // both words.
                regs.Set32(quint16(nAddr), quint32(nDef));
                regs.map32Signed.insert(quint16(nAddr), SimSigned(strType));
            } else
                regs.Set(quint16(nAddr), quint16(nDef));
            // Counts every parameter that has an address, including several at the same address.
            ++regs.nParamCount;
        }
    }
}

// Records the alarm addresses by their id and collects the nonzero ERRCODE masks. Every ADDR
// element with an address is zeroed, even when its id is not one of those recognised.
static void LoadAlarm(const QDomElement& section, SimRegisters& regs)
{
    for (QDomElement el = section.firstChildElement(); !el.isNull(); el = el.nextSiblingElement()) {
        if (el.tagName() == QLatin1String("ADDR")) {
            const QString strId = el.attribute(QStringLiteral("id"));
            const int nAddr = AddrOf(el.attribute(QStringLiteral("addr")));
            // The val attribute is used only for the reset and clear entries. A missing or
            // non-decimal val gives 0.
            const quint16 nVal = quint16(DecimalOr(el.attribute(QStringLiteral("val")), 0));
            if (nAddr < 0)
                continue;
            if (strId == QLatin1String("ERRORALARM"))
                regs.nAlarmAddr = nAddr;
            else if (strId == QLatin1String("RECADDRS"))
                regs.nRecStart = nAddr;
            else if (strId == QLatin1String("RECADDRE"))
                regs.nRecEnd = nAddr;
            else if (strId == QLatin1String("ERRORRESET")) {
                regs.nResetAddr = nAddr;
                regs.nResetVal = nVal;
            } else if (strId == QLatin1String("ERRORCLEAR")) {
                regs.nClearAddr = nAddr;
                regs.nClearVal = nVal;
            }
            regs.Set(quint16(nAddr), 0);
        } else if (el.tagName() == QLatin1String("ERRCODE")) {
            const quint16 nCode = HexValue(el.attribute(QStringLiteral("mask")));
            if (nCode != 0)
                regs.listAlarmCodes.append(nCode);
        }
    }
    // The record range is zeroed and made read-only only when both ends were found and the end is
    // not below the start. For example, 0x100 to 0x103 covers four registers.
    if (regs.nRecStart >= 0 && regs.nRecEnd >= regs.nRecStart) {
        for (int a = regs.nRecStart; a <= regs.nRecEnd; ++a) {
            regs.Set(quint16(a), 0);
            regs.setReadOnly.insert(quint16(a));
        }
    }
    if (regs.nAlarmAddr >= 0)
        regs.setReadOnly.insert(quint16(regs.nAlarmAddr));
}

// A switch group (checkgroup or iogroup) becomes one read-only register whose mask is the OR of
// its PARAM masks. Any other group yields one read-only value, with a min-max range, per PARAM.
static void LoadStatus(const QDomElement& section, SimRegisters& regs)
{
    for (QDomElement group = section.firstChildElement(QStringLiteral("PARAMGROUP"));
         !group.isNull(); group = group.nextSiblingElement(QStringLiteral("PARAMGROUP"))) {
        const QString strStyle = group.attribute(QStringLiteral("style"));
        if (strStyle == QLatin1String("checkgroup") || strStyle == QLatin1String("iogroup")) {
            SimStatusSwitch sw;
            const int nAddr = AddrOf(group.attribute(QStringLiteral("addr")));
            // A switch group without an address is skipped whole, its PARAMs included.
            if (nAddr < 0)
                continue;
            sw.nAddr = quint16(nAddr);
            for (QDomElement p = group.firstChildElement(QStringLiteral("PARAM")); !p.isNull();
                 p = p.nextSiblingElement(QStringLiteral("PARAM")))
                sw.nMask |= HexValue(p.attribute(QStringLiteral("mask")));
            regs.Set(sw.nAddr, 0);
            regs.setReadOnly.insert(sw.nAddr);
            regs.listSwitches.append(sw);
            continue;
        }
        for (QDomElement p = group.firstChildElement(QStringLiteral("PARAM")); !p.isNull();
             p = p.nextSiblingElement(QStringLiteral("PARAM"))) {
            const int nAddr = AddrOf(p.attribute(QStringLiteral("addr")));
            if (nAddr < 0)
                continue;
            SimStatusValue val;
            val.nAddr = quint16(nAddr);
            val.b32
                = RegTypeInfoOf(ParseRegType(p.attribute(QStringLiteral("type")))).nRegisters > 1;
            val.nMin = DecimalOr(p.attribute(QStringLiteral("min")), 0);
            // Missing bounds default to 0 and 1000. Reversed bounds are swapped so that nMin <=
            // nMax; for example, min 50 and max -50 become -50..50.
            val.nMax = DecimalOr(p.attribute(QStringLiteral("max")), 1000);
            if (val.nMax < val.nMin)
                qSwap(val.nMin, val.nMax);
            if (val.b32)
                regs.Set32(val.nAddr, 0);
            else
                regs.Set(val.nAddr, 0);
            regs.setReadOnly.insert(val.nAddr);
            // Set32 has already created the high word, and it is made read-only too.
            if (val.b32)
                regs.setReadOnly.insert(quint16(val.nAddr + 1));
            regs.listValues.append(val);
        }
    }
}

// Every register named anywhere in the debug section accepts writes.
static void LoadAdjust(const QDomElement& el, SimRegisters& regs)
{
    // Recurses into every child, so elements at any depth are covered. An address that already
    // exists keeps its value and sign entry, so a debug entry never overwrites a parameter
    // default.
    for (QDomElement child = el.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const int nAddr = AddrOf(child.attribute(QStringLiteral("addr")));
        if (nAddr >= 0 && !regs.Has(quint16(nAddr))) {
            regs.Set(quint16(nAddr), 0);
            const QString strType = child.attribute(QStringLiteral("type"));
            if (RegTypeInfoOf(ParseRegType(strType)).nRegisters > 1) {
                // For 32-bit types the high word at nAddr + 1 is created as well. The sign is
                // recorded under the first address only.
                regs.Set(quint16(nAddr + 1), 0);
                regs.map32Signed.insert(quint16(nAddr), SimSigned(strType));
            }
        }
        LoadAdjust(child, regs);
    }
}

// Collects the streamable channels and the addresses that control capture: enable, period, up to
// four channel selectors, and the start and stop commands with their values.
static void LoadMonitor(const QDomElement& section, SimRegisters& regs)
{
    const QDomElement channels = section.firstChildElement(QStringLiteral("CHANNELS"));
    for (QDomElement ch = channels.firstChildElement(QStringLiteral("CHANNEL")); !ch.isNull();
         ch = ch.nextSiblingElement(QStringLiteral("CHANNEL"))) {
        SimScopeChannel chan;
        chan.strName = ch.attribute(QStringLiteral("name"));
        // A channel without a valid address gets address 0 instead of being skipped. This keeps
        // every CHANNEL element in the list in order, and SimSignalValue takes its channel number
        // from that position.
        chan.nAddr = quint16(qMax(0, AddrOf(ch.attribute(QStringLiteral("addr")))));
        const QString strType = ch.attribute(QStringLiteral("type"));
        chan.strType = strType;
        chan.b32 = RegTypeInfoOf(ParseRegType(strType)).nRegisters > 1;
        chan.bSigned = SimSigned(strType);
        regs.listChannels.append(chan);
    }
    const QDomElement addresses = section.firstChildElement(QStringLiteral("ADDRESSES"));
    for (QDomElement a = addresses.firstChildElement(QStringLiteral("ADDR")); !a.isNull();
         a = a.nextSiblingElement(QStringLiteral("ADDR"))) {
        const QString strId = a.attribute(QStringLiteral("id"));
        const int nAddr = AddrOf(a.attribute(QStringLiteral("addr")));
        if (nAddr < 0)
            continue;
        regs.Set(quint16(nAddr), 0);
        if (strId == QLatin1String("RENABLE"))
            regs.nEnableAddr = nAddr;
        else if (strId == QLatin1String("RPERIOD"))
            regs.nPeriodAddr = nAddr;
        else if (strId.startsWith(QLatin1String("RCHANNEL")) && strId.size() == 9) {
            const int k = strId.at(8).digitValue();
            if (k >= 1 && k <= 4)
                regs.anChannelAddr[k - 1] = nAddr;
        } else if (strId == QLatin1String("RCTRLSTART")) {
            regs.nStartAddr = nAddr;
            regs.nStartVal = HexValue(a.attribute(QStringLiteral("val")));
        } else if (strId == QLatin1String("RCTRLSTOP")) {
            regs.nStopAddr = nAddr;
            regs.nStopVal = HexValue(a.attribute(QStringLiteral("val")));
        }
    }
    // Runs after the loop, so the period register starts at 10 even though the loop zeroed it.
    if (regs.nPeriodAddr >= 0)
        regs.Set(quint16(regs.nPeriodAddr), 10);
}

// Only the first ADDR with id ToBootloader is used. If that element has no address, nBootAddr
// stays -1 and no register is created, but nBootVal is still read.
static void LoadIap(const QDomElement& section, SimRegisters& regs)
{
    for (QDomElement a = section.firstChildElement(QStringLiteral("ADDR")); !a.isNull();
         a = a.nextSiblingElement(QStringLiteral("ADDR"))) {
        if (a.attribute(QStringLiteral("id")) != QLatin1String("ToBootloader"))
            continue;
        regs.nBootAddr = AddrOf(a.attribute(QStringLiteral("addr")));
        regs.nBootVal = HexValue(a.attribute(QStringLiteral("val")));
        if (regs.nBootAddr >= 0)
            regs.Set(quint16(regs.nBootAddr), 0);
        break;
    }
}

// Absent sections give null elements whose child loops do nothing, so a SERV root with no sections
// succeeds with an empty map. The order matters here. LoadAdjust runs after the parameter, alarm
// and status loaders, so its Has check leaves their registers alone. The monitor and boot-loader
// loaders run later and zero any address they name, even if an earlier section had given it a
// value.
QString LoadSimRegisters(const QDomElement& root, SimRegisters& regs)
{
    if (root.isNull() || root.tagName() != QLatin1String("SERV"))
        return QStringLiteral("the file's root element is not SERV");
    LoadParams(root.firstChildElement(QStringLiteral("PARAMS")), regs);
    LoadAlarm(root.firstChildElement(QStringLiteral("ALARM")), regs);
    LoadStatus(root.firstChildElement(QStringLiteral("STATUS")), regs);
    LoadAdjust(root.firstChildElement(QStringLiteral("ADJUST")), regs);
    LoadMonitor(root.firstChildElement(QStringLiteral("MONITOR")), regs);
    LoadIap(root.firstChildElement(QStringLiteral("IAP")), regs);
    return QString();
}

// Channel k has a period of 200 + 50k samples and an amplitude of 1000(k+1), or 100000(k+1) on
// 32-bit channels. Taking the sample modulo the period makes the output repeat exactly. For
// example, channel 1, 16-bit, sample 500: the period is 250, the phase is 0 and the sine is 0, so
// the value is 0 if signed and 2000 if unsigned.
qint64 SimSignalValue(int nChannel, bool b32, bool bSigned, qint64 nSample)
{
    // Sines of different periods per channel; unsigned channels ride on an offset.
    const double dPeriod = 200.0 + 50.0 * nChannel; // samples per cycle
    const double dPhase = 2.0 * M_PI * double(nSample % qint64(dPeriod)) / dPeriod;
    const double dAmp = b32 ? 100000.0 * (nChannel + 1) : 1000.0 * (nChannel + 1);
    double dValue = dAmp * qSin(dPhase);
    if (!bSigned)
        dValue += dAmp;
    return qint64(qRound64(dValue));
}
