#ifndef SCOPECHOICES_H
#define SCOPECHOICES_H

// The oscilloscope's choices as sysConfig.ini keeps them, one group per drive
// model ("Scope_<model>"), so that each model opens with its own channels,
// period and trigger.

#include "scopeaxes.h"
#include "scopetrigger.h"

#include <QString>
#include <array>

class QSettings;

struct STU_SCOPE_CHOICES
{
    std::array<bool, 4> abEnabled { { false, false, false, false } };
    // The signal of each channel by its register address (names change with
    // the language; an address stays); empty: none chosen.
    std::array<QString, 4> astrSignal;
    int nPeriod = 10; // 0.1 ms
    STU_SCOPE_TRIGGER stuTrigger;
    ScopeAxisMode eAxisMode = ScopeAxisMode::Shared;
    bool bFollow = true;
};

QString ScopeChoicesGroup(const QString& strModel);

void WriteScopeChoices(QSettings& settings, const QString& strModel, const STU_SCOPE_CHOICES& stu);

// False when the model has no group yet. Values out of their range are left at
// what stu held.
bool ReadScopeChoices(QSettings& settings, const QString& strModel, STU_SCOPE_CHOICES& stu);

#endif // SCOPECHOICES_H
