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

// The screen area windows are fitted to: the free area of pNear's screen (or
// the primary screen), or the area set with SetFitArea.
QRect FitArea(const QWidget* pNear = nullptr);
// Fits windows to this area instead of the screen's (an invalid rectangle goes
// back to the screen): the screenshot tour lays windows out on a screen of the
// size it pictures, whatever the platform's screen is.
void SetFitArea(const QRect& area);

// Without a window manager every window opens at the top left: moves the
// other visible windows below pMain's tool bar, without pushing their bottom
// off the area.
void KeepToolBarInSight(const QWidget* pMain);

#endif // WINDOWFIT_H
