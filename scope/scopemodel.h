#ifndef SCOPEMODEL_H
#define SCOPEMODEL_H

// The MONITOR section of a description file as the oscilloscope keeps it: an
// array of group objects {name, type "group", id, data}, one per child of
// MONITOR; CHANNELS holds the selectable signals, ADDRESSES the capture
// control registers (addr and val without their "H"/"h" marks).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <array>

class QDomElement;

// Control register ids of the ADDRESSES group, in the order a start writes them.
namespace ScopeReg {
inline const QString Enable = QStringLiteral("RENABLE");
inline const QString Period = QStringLiteral("RPERIOD");
inline const QString Channel1 = QStringLiteral("RCHANNEL1");
inline const QString Channel2 = QStringLiteral("RCHANNEL2");
inline const QString Channel3 = QStringLiteral("RCHANNEL3");
inline const QString Channel4 = QStringLiteral("RCHANNEL4");
inline const QString CtrlStart = QStringLiteral("RCTRLSTART");
inline const QString CtrlStop = QStringLiteral("RCTRLSTOP");
} // namespace ScopeReg

// Tags of the capture's writes, handed back with each reply.
enum
{
    SCOPE_TAG_ENABLE = 0,
    SCOPE_TAG_PERIOD = 1,
    SCOPE_TAG_CHANNEL1 = 2, // channel k: 1 + k
    SCOPE_TAG_START = 6, // also every streamed reply
    SCOPE_TAG_STOP = 7,
};

QJsonArray BuildMonitorModel(const QDomElement& elemMonitor);

// data of the group named strGroup; empty when there is none.
QJsonArray MonitorGroupData(const QJsonArray& jsonModel, const QString& strGroup);
// The selectable signals (data of CHANNELS).
QJsonArray MonitorChannels(const QJsonArray& jsonModel);
// First ADDRESSES entry whose id is strId; empty object when there is none.
QJsonObject MonitorRegister(const QJsonArray& jsonModel, const QString& strId);

// Text listed for channel entry nIndex: its name, or for an unnamed entry its
// address (or its position when it has none), so that list and combo box
// positions always agree.
QString ScopeChannelLabel(const QJsonObject& jsonChannel, int nIndex);

// Channel mask: bit 2(k-1) for an enabled channel k, bit 2(k-1)+1 when the
// signal chosen for channel k is 32 bits wide (whether enabled or not).
int ScopeChannelMask(const std::array<bool, 4>& abEnabled, const std::array<QString, 4>& astrTypes);

#endif // SCOPEMODEL_H
