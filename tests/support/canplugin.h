#ifndef CANPLUGIN_H
#define CANPLUGIN_H

#include <QCanBus>
#include <QtTest>

// Skips the calling test where the Qt in use has no CAN bus plugin of that name
// (a Qt build may leave virtualcan out), saying which.
#define SKIP_WITHOUT_CAN_PLUGIN(name)                                                              \
    do {                                                                                           \
        if (!QCanBus::instance()->plugins().contains(QStringLiteral(name)))                        \
            QSKIP("Qt " QT_VERSION_STR " has no \"" name "\" CAN bus plugin");                     \
    } while (false)

#endif // CANPLUGIN_H
