// SPDX-License-Identifier: MIT
#include "ui/ClickableLabel.h"

#include <QMouseEvent>

#include <utility>

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {}

void ClickableLabel::setButtonLook(bool on) {
    m_buttonLook = on;
    if (on)
        showRole(QPalette::Dark);
}

void ClickableLabel::click() {
    emit clicked();
}

void ClickableLabel::showRole(QPalette::ColorRole role) {
    if (!m_buttonLook)
        return;
    // The window's palette, not the label's: the label's own Window colour is what changes.
    QPalette p = palette();
    p.setColor(QPalette::Window, window()->palette().color(role));
    setPalette(p);
}

void ClickableLabel::enterEvent(QEnterEvent* event) {
    showRole(QPalette::Light);
    QLabel::enterEvent(event);
}

void ClickableLabel::leaveEvent(QEvent* event) {
    showRole(QPalette::Dark);
    QLabel::leaveEvent(event);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    showRole(QPalette::Shadow);
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    showRole(QPalette::Light);
    const bool secondOfDouble = std::exchange(m_inDoubleClick, false);
    if (!secondOfDouble && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        click();
    QLabel::mouseReleaseEvent(event);
}

void ClickableLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click comes here instead of to mousePressEvent; its release
    // must not make a second click.
    showRole(QPalette::Shadow);
    if (event->button() == Qt::LeftButton) {
        m_inDoubleClick = true;
        emit doubleClicked();
    }
    event->accept();
}
