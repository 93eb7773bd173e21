/*
 * Holds the shared parts of the CAN adapter layer: the state and error plumbing each backend uses,
 * a two-way lookup between bit rates and SJA1000 timing bytes, reading the Can section of the
 * settings file, and choosing the backend from it. CreateCanAdapter tries the maker's library
 * unless socketcan or virtualcan is named, and falls back to socketcan when that library does not
 * load.
 */
#include "canadapter.h"

#include "canadaptercontrolcan.h"
#include "canadapterqt.h"

#include "servolog.h"

#include <QSettings>

namespace {

// One table row: a rate in kbit/s and its two timing register bytes. kRates is searched linearly
// in both directions, so the first matching row wins.
struct CanRate
{
    int nKbps;
    quint8 nTiming0;
    quint8 nTiming1;
};

// SJA1000 bus timing registers 0 and 1 for the rates the connection panel offers
// (33.3, 66.6 and 83.3 kbit/s are passed as 33, 66 and 83).
constexpr CanRate kRates[] = {
    { 10, 0x32, 0x1C },
    { 20, 0x18, 0x1C },
    { 33, 0x09, 0x6F },
    { 40, 0x87, 0xFF },
    { 50, 0x09, 0x1C },
    { 66, 0x04, 0x6F },
    { 80, 0x83, 0xFF },
    { 83, 0x03, 0x6F },
    { 100, 0x04, 0x1C },
    { 125, 0x03, 0x1C },
    { 200, 0x81, 0xFA },
    { 250, 0x01, 0x1C },
    { 400, 0x80, 0xFA },
    { 500, 0x00, 0x1C },
    { 666, 0x80, 0xB6 },
    { 800, 0x00, 0x16 },
    { 1000, 0x00, 0x14 },
};

} // namespace

CanAdapter::CanAdapter(QObject* parent)
    : QObject(parent)
{
}

CanAdapter::~CanAdapter() = default;

void CanAdapter::SetState(State eState)
{
    // Emits only on a real change, so repeating the same state is silent.
    if (m_eState == eState)
        return;
    m_eState = eState;
    emit sigStateChanged(eState);
}

void CanAdapter::SetError(const QString& strError)
{
    // Unlike SetState, this logs and emits every time, even for the same text.
    m_strError = strError;
    qCInfo(lcServoComm) << "CAN:" << Name() << strError;
    emit sigErrorOccurred(strError);
}

bool CanRateToTiming(int nKbps, quint8& nTiming0, quint8& nTiming1)
{
    for (const CanRate& rate : kRates) {
        if (rate.nKbps == nKbps) {
            nTiming0 = rate.nTiming0;
            nTiming1 = rate.nTiming1;
            return true;
        }
    }
    return false;
}

int CanTimingToRate(quint8 nTiming0, quint8 nTiming1)
{
    for (const CanRate& rate : kRates) {
        if (rate.nTiming0 == nTiming0 && rate.nTiming1 == nTiming1)
            return rate.nKbps;
    }
    return 0;
}

STU_CAN_SETTINGS ReadCanSettings(const QString& strIniPath)
{
    QSettings settings(strIniPath, QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#endif
    STU_CAN_SETTINGS stu;
    // Only the backend name is lower-cased, so " SocketCAN " matches; the library path and server
    // address keep their case. A missing key reads as empty.
    stu.strBackend = settings.value(QStringLiteral("Can/Backend")).toString().trimmed().toLower();
    stu.strLibrary = settings.value(QStringLiteral("Can/Library")).toString().trimmed();
    stu.strVirtualServer = settings.value(QStringLiteral("Can/VirtualServer")).toString().trimmed();
    return stu;
}

std::unique_ptr<CanAdapter> CreateCanAdapter(const STU_CAN_SETTINGS& stuSettings)
{
    const QString& strBackend = stuSettings.strBackend;
    if (strBackend == QLatin1String("socketcan"))
        return std::make_unique<CanAdapterQt>(QStringLiteral("socketcan"));
    if (strBackend == QLatin1String("virtualcan"))
        return std::make_unique<CanAdapterQt>(
            QStringLiteral("virtualcan"), stuSettings.strVirtualServer);

    // An unknown name is reported, then handled like an empty one, with the maker's library tried
    // first.
    if (!strBackend.isEmpty() && strBackend != QLatin1String("controlcan"))
        qCWarning(lcServoComm) << "Can/Backend: unknown value" << strBackend
                               << "- expected controlcan, socketcan or virtualcan";
    auto pControlCan = std::make_unique<CanAdapterControlCan>(stuSettings.strLibrary);
    if (pControlCan->Load())
        return pControlCan;
    // This extra warning appears only when controlcan was named; an empty or unknown backend falls
    // back without it.
    if (strBackend == QLatin1String("controlcan"))
        qCWarning(lcServoComm) << "Can/Backend: the ControlCAN library could not be loaded:"
                               << pControlCan->LoadError() << "- using socketcan";
    return std::make_unique<CanAdapterQt>(QStringLiteral("socketcan"));
}
