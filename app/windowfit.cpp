/*
 * Fits page windows to one screen area, held in g_fitArea when SetFitArea sets a valid rectangle
 * and otherwise taken from a screen's free geometry. ResizeToFit asks FitArea for that area,
 * clamps the size with FitWindowSize, and moves the window only when it shrank. KeepToolBarInSight
 * moves other windows near the top down by a fixed offset.
 */
#include "windowfit.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Invalid by default, so FitArea uses a screen until SetFitArea stores a valid rectangle.
QRect g_fitArea;
}

QSize FitWindowSize(const QSize& preferred, const QRect& available, int nFrameW, int nFrameH)
{
    if (!available.isValid())
        return preferred;
    // Example: 1200x900 on 1366x768 with the default frame gives 1200x728; qMax keeps each side at
    // least 1.
    return QSize(qMax(1, qMin(preferred.width(), available.width() - nFrameW)),
        qMax(1, qMin(preferred.height(), available.height() - nFrameH)));
}

QRect FitArea(const QWidget* pNear)
{
    if (g_fitArea.isValid())
        return g_fitArea;
    QScreen* pScreen
        = pNear && pNear->screen() ? pNear->screen() : QGuiApplication::primaryScreen();
    return pScreen ? pScreen->availableGeometry() : QRect();
}

void SetFitArea(const QRect& area)
{
    g_fitArea = area;
}

void ResizeToFit(QWidget* pWindow, const QSize& preferred, const QWidget* pNear)
{
    const QRect available = FitArea(pNear);
    const QSize size = FitWindowSize(preferred, available);
    pWindow->resize(size);
    if (size != preferred && available.isValid())
        pWindow->move(available.topLeft());
}

void KeepToolBarInSight(const QWidget* pMain)
{
    for (QWidget* pTop : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = pTop->windowType();
        // Skips the main window, hidden windows, windows at y 100 or lower on the screen, and
        // anything not a plain window or dialog.
        if (pTop == pMain || !pTop->isVisible() || pTop->pos().y() >= 100
            || (type != Qt::Window && type != Qt::Dialog))
            continue;
        pTop->move(pTop->pos() + QPoint(60, 110));
        const QRect available = FitArea(pTop);
        // Space from the frame's top to 40 above the area's bottom; the height is cut to it, but
        // never below the minimum height.
        const int nRoom = available.bottom() - pTop->frameGeometry().top() - 40;
        if (pTop->height() > nRoom)
            pTop->resize(pTop->width(), qMax(pTop->minimumHeight(), nRoom));
    }
}
