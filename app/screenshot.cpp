/*
 * Reads the primary screen back, and only when that yields a null image composes one from the
 * visible top-level windows over the window colour darkened.
 */
#include "screenshot.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QImage GrabScreen()
{
    QScreen* pScreen = QGuiApplication::primaryScreen();
    // Without a primary screen there is nothing to size the picture by, so a null image is
    // returned.
    if (!pScreen)
        return QImage();
    const QImage shot = pScreen->grabWindow(0).toImage();
    if (!shot.isNull())
        return shot;
    const QRect rcScreen = pScreen->geometry();
    QImage image(rcScreen.size(), QImage::Format_RGB32);
    image.fill(QApplication::palette().color(QPalette::Window).darker(150));
    QPainter painter(&image);
    // In stacking order as far as Qt knows it: the main window first, then the
    // windows opened from it.
    QList<QWidget*> listTops;
    for (QWidget* pTop : QApplication::topLevelWidgets()) {
        if (pTop->isVisible() && !pTop->isMinimized())
            listTops.append(pTop);
    }
    // Parentless windows sort before windows with a parent, and the stable sort keeps Qt's order
    // within each kind, so child windows are painted over the main window.
    std::stable_sort(listTops.begin(), listTops.end(),
        [](const QWidget* a, const QWidget* b) { return !a->parent() && b->parent(); });
    for (QWidget* pTop : listTops)
        painter.drawPixmap(pTop->geometry().topLeft() - rcScreen.topLeft(), pTop->grab());
    return image;
}
