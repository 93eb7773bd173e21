/*
 * Registers STU_SERVO_COMM by name so queued signals can carry it.
 */
#include "servorecords.h"

void RegisterServoMetaTypes()
{
    qRegisterMetaType<STU_SERVO_COMM>("STU_SERVO_COMM");
}
