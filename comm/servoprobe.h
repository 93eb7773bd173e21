#ifndef SERVOPROBE_H
#define SERVOPROBE_H

#include <QString>

// Asks the drive behind the open link for one register and waits (running the
// event loop, without user input) until it answers, the request times out or
// the link closes. An exception counts as an answer: the drive is there.
// Returns whether the drive answered.
bool ProbeServo(const QString& strAddr);

#endif // SERVOPROBE_H
