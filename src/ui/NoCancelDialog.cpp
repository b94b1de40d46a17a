// SPDX-License-Identifier: MIT
#include "ui/NoCancelDialog.h"

#include <QKeyEvent>

// Swallows Escape, which QDialog would turn into reject(), and passes other keys on.
void NoCancelDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
