/*
 * Saves and restores the scope page's choices in a QSettings group derived from the drive model
 * name. Writing stores every field. Reading starts from the caller's values and overwrites each
 * one only when the stored value is present and valid, so defaults survive missing or bad keys.
 * The trigger source is stored 1-based and kept 0-based in memory.
 */
#include "scopechoices.h"

#include <QSettings>
#include <QStringList>

namespace {
// An integer key within [nMin, nMax], else nDefault.
int IntKey(const QSettings& settings, const QString& strKey, int nMin, int nMax, int nDefault)
{
    bool bOk = false;
    const int nValue = settings.value(strKey).toInt(&bOk);
    // For example, a stored Period of 0 lies outside 2..10000, so the caller's value stays;
    // non-numeric text fails bOk.
    return bOk && nValue >= nMin && nValue <= nMax ? nValue : nDefault;
}

double DoubleKey(const QSettings& settings, const QString& strKey, double dbDefault)
{
    bool bOk = false;
    const double dbValue = settings.value(strKey).toDouble(&bOk);
    // Rejects NaN and infinities as well as text that is not a number.
    return bOk && qIsFinite(dbValue) ? dbValue : dbDefault;
}
} // namespace

QString ScopeChoicesGroup(const QString& strModel)
{
    // "/" and "\" would nest groups in the file.
    QString strName = strModel.trimmed();
    strName.replace(QLatin1Char('/'), QLatin1Char('_'));
    strName.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("Scope_") + strName;
}

void WriteScopeChoices(QSettings& settings, const QString& strModel, const STU_SCOPE_CHOICES& stu)
{
    settings.beginGroup(ScopeChoicesGroup(strModel));
    for (int k = 0; k < 4; ++k) {
        settings.setValue(QStringLiteral("Ch%1").arg(k + 1), stu.abEnabled[k]);
        settings.setValue(QStringLiteral("Ch%1Signal").arg(k + 1), stu.astrSignal[k]);
    }
    settings.setValue(QStringLiteral("Period"), stu.nPeriod);
    const STU_SCOPE_TRIGGER& trig = stu.stuTrigger;
    settings.setValue(QStringLiteral("TriggerMode"), int(trig.eMode));
    // Written 1-based; the reader subtracts one.
    settings.setValue(QStringLiteral("TriggerSource"), trig.nChannel + 1);
    // Written as text; any edge other than Falling is written as rising.
    settings.setValue(QStringLiteral("TriggerEdge"),
        trig.eEdge == ScopeTriggerEdge::Falling ? QStringLiteral("falling")
                                                : QStringLiteral("rising"));
    settings.setValue(QStringLiteral("TriggerLevel"), trig.dbLevel);
    settings.setValue(QStringLiteral("TriggerHysteresis"), trig.dbHysteresis);
    settings.setValue(QStringLiteral("TriggerPre"), trig.nPrePercent);
    settings.setValue(QStringLiteral("RecordLength"), trig.nLength);
    settings.setValue(QStringLiteral("YAxes"), int(stu.eAxisMode));
    settings.setValue(QStringLiteral("Follow"), stu.bFollow);
    settings.endGroup();
}

bool ReadScopeChoices(QSettings& settings, const QString& strModel, STU_SCOPE_CHOICES& stu)
{
    const QString strGroup = ScopeChoicesGroup(strModel);
    // childGroups lists the children of the current group, so settings must not already be inside
    // a group.
    if (!settings.childGroups().contains(strGroup))
        return false;
    settings.beginGroup(strGroup);
    for (int k = 0; k < 4; ++k) {
        const QString strKey = QStringLiteral("Ch%1").arg(k + 1);
        // A flag changes only when its key exists; a signal falls back to its current value
        // through value()'s default.
        if (settings.contains(strKey))
            stu.abEnabled[k] = settings.value(strKey).toBool();
        stu.astrSignal[k]
            = settings.value(strKey + QStringLiteral("Signal"), stu.astrSignal[k]).toString();
    }
    stu.nPeriod = IntKey(settings, QStringLiteral("Period"), 2, 10000, stu.nPeriod);
    STU_SCOPE_TRIGGER& trig = stu.stuTrigger;
    trig.eMode
        = ScopeTriggerMode(IntKey(settings, QStringLiteral("TriggerMode"), 0, 2, int(trig.eMode)));
    // The 1..4 range is checked on the stored 1-based number, which is then shifted to 0-based.
    trig.nChannel = IntKey(settings, QStringLiteral("TriggerSource"), 1, 4, trig.nChannel + 1) - 1;
    const QString strEdge = settings.value(QStringLiteral("TriggerEdge")).toString();
    // Edge text that is neither word leaves the edge unchanged.
    if (strEdge == QLatin1String("falling"))
        trig.eEdge = ScopeTriggerEdge::Falling;
    else if (strEdge == QLatin1String("rising"))
        trig.eEdge = ScopeTriggerEdge::Rising;
    trig.dbLevel = DoubleKey(settings, QStringLiteral("TriggerLevel"), trig.dbLevel);
    const double dbHyst
        = DoubleKey(settings, QStringLiteral("TriggerHysteresis"), trig.dbHysteresis);
    // A negative hysteresis is ignored and the current one kept.
    if (dbHyst >= 0)
        trig.dbHysteresis = dbHyst;
    trig.nPrePercent = IntKey(settings, QStringLiteral("TriggerPre"), 0, 90, trig.nPrePercent);
    trig.nLength = IntKey(settings, QStringLiteral("RecordLength"), 10, 1000000, trig.nLength);
    stu.eAxisMode
        = ScopeAxisMode(IntKey(settings, QStringLiteral("YAxes"), 0, 2, int(stu.eAxisMode)));
    if (settings.contains(QStringLiteral("Follow")))
        stu.bFollow = settings.value(QStringLiteral("Follow")).toBool();
    settings.endGroup();
    return true;
}
