/*
 * Places channels on y axes and labels those axes, from unit text alone.
 */
#include "scopeaxes.h"

QVector<int> ScopeValueAxes(ScopeAxisMode eMode, const QStringList& listUnits)
{
    QVector<int> vecAxes;
    QStringList listAxisUnits; // the unit of each axis made so far ("" for none)
    for (int i = 0; i < listUnits.size(); ++i) {
        const QString strUnit = listUnits.at(i).trimmed();
        int nAxis = 0;
        // In Shared mode nAxis stays 0 for every channel.
        if (eMode == ScopeAxisMode::PerChannel) {
            nAxis = i;
        } else if (eMode == ScopeAxisMode::PerUnit) {
            // An unknown unit is not taken for any other channel's.
            nAxis = strUnit.isEmpty() ? -1 : listAxisUnits.indexOf(strUnit);
            // Units ["A","rpm","A",""] give axes [0,1,0,2], and every further empty unit gets a
            // new axis, because an empty unit is never looked up.
            if (nAxis < 0) {
                nAxis = listAxisUnits.size();
                listAxisUnits.append(strUnit);
            }
        }
        vecAxes.append(nAxis);
    }
    return vecAxes;
}

QString ScopeAxisLabel(const QStringList& listNames, const QStringList& listUnits)
{
    // A single channel takes the first unit, which is empty when listUnits is empty, so then the
    // name alone is returned.
    if (listNames.size() == 1) {
        const QString strUnit = listUnits.value(0).trimmed();
        return strUnit.isEmpty() ? listNames.first()
                                 : QStringLiteral("%1 (%2)").arg(listNames.first(), strUnit);
    }
    // With several channels, or none, the label is the distinct non-empty units in order of first
    // use, or an empty string when there are none.
    QStringList listDistinct;
    for (const QString& strUnit : listUnits) {
        const QString strTrimmed = strUnit.trimmed();
        if (!strTrimmed.isEmpty() && !listDistinct.contains(strTrimmed))
            listDistinct.append(strTrimmed);
    }
    return listDistinct.join(QStringLiteral(", "));
}
