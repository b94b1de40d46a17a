// SPDX-License-Identifier: MIT
#include "ui/ProgramIcon.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

QIcon programIcon() {
    // Read once, and kept by the application as every window's icon.
    QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull())
        return icon;
    for (int size : {16, 32, 64, 256}) {
        // Told that it is PNG, and not to guess: a reader left to guess asks every image-format
        // plug-in first, loading each one.
        QImageReader reader(QStringLiteral(":/orvane-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    QGuiApplication::setWindowIcon(icon);
    return icon;
}
