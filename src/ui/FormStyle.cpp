// SPDX-License-Identifier: MIT
#include "ui/FormStyle.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

void applyFormStyle(QWidget* form) {
    // No icon of its own: every window shows the program's, which the program sets once the
    // main window is painted (showProgramIcon).
    QFont font = form->font();
    // Each system takes the first it has; IPAPGothic shares the metrics of the others.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    form->setFont(font);
}

void showLabelsAsPlainText(QWidget* form) {
    for (QLabel* label : form->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}
