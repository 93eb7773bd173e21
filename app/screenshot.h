#ifndef SCREENSHOT_H
#define SCREENSHOT_H

#include <QImage>

// A picture of the primary screen. Where the platform cannot read the screen
// back (the offscreen platform of headless runs), the visible top-level
// windows are painted at their places on the screen's background instead.
QImage GrabScreen();

#endif // SCREENSHOT_H
