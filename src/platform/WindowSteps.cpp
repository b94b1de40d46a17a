// SPDX-License-Identifier: MIT
#include "platform/WindowSteps.h"

#include <QSize>
#include <QWidget>

void fixToContentSize(QWidget* window) {
    // A window never shown still has Qt's default 640x480: its size() says nothing of its
    // content, the layout's size hint does. The font decides the menu bar's height.
    window->ensurePolished();
    QSize size = window->sizeHint();
    if (!size.isValid()) {
        // Without a layout the children's extent is all there is to go by.
        window->adjustSize();
        size = window->size();
    }
    window->setFixedSize(size);
}

void showInFront(QWidget* window) {
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
