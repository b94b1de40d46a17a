// SPDX-License-Identifier: MIT
#include "ui/OrvaneStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace {

// A double chevron pointing the way the hidden entries are: », or ︾ for a vertical bar.
QPixmap chevrons(int size, const QColor& colour, bool vertical, bool rightToLeft) {
    QPixmap pixmap(size, size);
    // A new pixmap's pixels are undefined, so they are cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, size / 10.0 + 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (vertical) {
        // Together these send a point (x, y) to (size - y, x), so the same strokes point down and
        // stay inside the square.
        painter.translate(size, 0);
        painter.rotate(90);
    } else if (rightToLeft) {
        // Mirrors x to size - x, so the tips point left.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    const double s = size;
    // At 16 px the first stroke runs from x = 4.8 to its tip at 8, the second from 8.8 to 12.
    for (double x : {0.3 * s, 0.55 * s}) {
        QPainterPath path;
        path.moveTo(x, 0.3 * s);
        path.lineTo(x + 0.2 * s, 0.5 * s);
        path.lineTo(x, 0.7 * s);
        painter.drawPath(path);
    }
    return pixmap;
}

} // namespace

QIcon OrvaneStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                const QWidget* widget) const {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(icon, option, widget);
    // Without a widget there is no palette or direction to follow: the standard palette and left
    // to right stand in.
    const QPalette palette = widget ? widget->palette() : standardPalette();
    const bool rightToLeft =
        (widget ? widget->layoutDirection() : Qt::LeftToRight) == Qt::RightToLeft;
    QIcon drawn;
    for (int size : {16, 32})
        drawn.addPixmap(chevrons(size, palette.color(QPalette::ButtonText),
                                 icon == SP_ToolBarVerticalExtensionButton, rightToLeft));
    return drawn;
}
