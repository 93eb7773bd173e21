#include "windowfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QSize FitWindowSize(const QSize& preferred, const QRect& available, int nFrameW, int nFrameH)
{
    if (!available.isValid())
        return preferred;
    return QSize(qMax(1, qMin(preferred.width(), available.width() - nFrameW)),
        qMax(1, qMin(preferred.height(), available.height() - nFrameH)));
}

void ResizeToFit(QWidget* pWindow, const QSize& preferred, const QWidget* pNear)
{
    QScreen* pScreen
        = pNear && pNear->screen() ? pNear->screen() : QGuiApplication::primaryScreen();
    const QRect available = pScreen ? pScreen->availableGeometry() : QRect();
    const QSize size = FitWindowSize(preferred, available);
    pWindow->resize(size);
    if (size != preferred && available.isValid())
        pWindow->move(available.topLeft());
}
