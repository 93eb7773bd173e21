/*
 * Defines the logging categories the header declares, one per subsystem, all named under "servo."
 * so that rules can switch them by pattern.
 */
#include "servolog.h"

Q_LOGGING_CATEGORY(lcServoComm, "servo.comm")
Q_LOGGING_CATEGORY(lcServoParams, "servo.params")
Q_LOGGING_CATEGORY(lcServoStatus, "servo.status")
Q_LOGGING_CATEGORY(lcServoScope, "servo.scope")
Q_LOGGING_CATEGORY(lcServoAlarm, "servo.alarm")
Q_LOGGING_CATEGORY(lcServoDebug, "servo.debug")
Q_LOGGING_CATEGORY(lcServoUpdate, "servo.update")
Q_LOGGING_CATEGORY(lcServoApp, "servo.app")
Q_LOGGING_CATEGORY(lcServoDescription, "servo.description")
