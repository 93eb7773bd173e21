#ifndef SCOPEAXES_H
#define SCOPEAXES_H

// Which y axis each channel of the plot is drawn on, without widgets.
// Channels of very different sizes (encoder counts beside a current) need
// axes of their own to be read at all.

#include <QString>
#include <QStringList>
#include <QVector>

enum class ScopeAxisMode
{
    Shared, // one y axis for every channel
    PerUnit, // one per unit; a channel without a unit gets one of its own
    PerChannel, // one per channel
};

// The axis (0, 1, ...) of each channel, in the order given: axes are numbered
// in the order their first channel comes. listUnits: each channel's unit.
QVector<int> ScopeValueAxes(ScopeAxisMode eMode, const QStringList& listUnits);

// Label of an axis from the names and units of its channels: "name (unit)"
// for one channel, the unit where they share one, else the units there are.
QString ScopeAxisLabel(const QStringList& listNames, const QStringList& listUnits);

#endif // SCOPEAXES_H
