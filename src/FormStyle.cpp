#include "FormStyle.h"

#include <QFont>
#include <QWidget>

void applyFormFont(QWidget* form) {
    QFont font = form->font();
    // Each system takes the first it has; IPAPGothic shares the metrics of the others.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    form->setFont(font);
}
