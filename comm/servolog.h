#ifndef SERVOLOG_H
#define SERVOLOG_H

#include <QLoggingCategory>

// One logging category per subsystem. All are on by default, like Qt's own
// output; switch them with QT_LOGGING_RULES, for example
//   QT_LOGGING_RULES="servo.*.debug=false;servo.comm.debug=true"
Q_DECLARE_LOGGING_CATEGORY(lcServoComm) // servo.comm: manager, links, adapters
Q_DECLARE_LOGGING_CATEGORY(lcServoParams) // servo.params
Q_DECLARE_LOGGING_CATEGORY(lcServoStatus) // servo.status
Q_DECLARE_LOGGING_CATEGORY(lcServoScope) // servo.scope
Q_DECLARE_LOGGING_CATEGORY(lcServoAlarm) // servo.alarm
Q_DECLARE_LOGGING_CATEGORY(lcServoDebug) // servo.debug: the debug functions page
Q_DECLARE_LOGGING_CATEGORY(lcServoUpdate) // servo.update
Q_DECLARE_LOGGING_CATEGORY(lcServoApp) // servo.app
Q_DECLARE_LOGGING_CATEGORY(lcServoDescription) // servo.description

#endif // SERVOLOG_H
