// SPDX-License-Identifier: MIT
#include "ui/FormStyle.h"

#include "ui/ProgramIcon.h"

#include <QFont>
#include <QLabel>
#include <QWidget>

void applyFormStyle(QWidget* form) {
    form->setWindowIcon(programIcon());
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
