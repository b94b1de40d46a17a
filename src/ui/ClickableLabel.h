// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A label that acts as a flat button: it darkens under the mouse and while pressed, and a
// press and release inside it is a click. A double-click is one click, not two.
class ClickableLabel : public QLabel {
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget* parent = nullptr);

    // Colours it as a button (palette roles Dark, Light under the mouse, Shadow when pressed).
    void setButtonLook(bool on);

public slots:
    // What a click does; also the press action screen readers offer.
    void click();

signals:
    void clicked();
    void doubleClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showRole(QPalette::ColorRole role);

    bool m_buttonLook = false;
    bool m_inDoubleClick = false;
};
