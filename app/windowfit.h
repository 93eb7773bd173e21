#ifndef WINDOWFIT_H
#define WINDOWFIT_H

#include <QRect>
#include <QSize>

class QWidget;

// The size a page window opens at: its own size where the screen has room,
// otherwise no larger than the screen's free area less the window frame
// (nFrameW, nFrameH), so that nothing runs off the bottom or the side.
QSize FitWindowSize(
    const QSize& preferred, const QRect& available, int nFrameW = 16, int nFrameH = 40);

// Resizes a page window to FitWindowSize on the screen of pNear (or the primary
// screen) and, when it had to shrink, places it at the free area's top left.
void ResizeToFit(QWidget* pWindow, const QSize& preferred, const QWidget* pNear = nullptr);

#endif // WINDOWFIT_H
