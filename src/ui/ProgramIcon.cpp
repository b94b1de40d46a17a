#include "ui/ProgramIcon.h"

#include <QImageReader>
#include <QPixmap>

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 64}) {
        // Told that it is PNG, and not to guess: a reader left to guess asks every image-format
        // plug-in first, loading each one.
        QImageReader reader(QStringLiteral(":/orvane-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}
