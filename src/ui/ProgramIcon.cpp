// SPDX-License-Identifier: MIT
#include "ui/ProgramIcon.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

void showProgramIcon() {
    // Reading it makes it the application's.
    static_cast<void>(programIcon());
}

QIcon programIcon() {
    // Read once, and kept by the application as every window's icon.
    QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull())
        return icon;
    // Up to 128 px, sharp at 64 px on a 200 % screen; launchers and the task bar's larger
    // pictures come from the desktop's own copy (the SVG the package installs, or the exe's).
    for (int size : {16, 32, 64, 128}) {
        // Told that it is PNG, and not to guess: a reader left to guess asks every image-format
        // plug-in first, loading each one.
        QImageReader reader(QStringLiteral(":/orvane-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    QGuiApplication::setWindowIcon(icon);
    return icon;
}
