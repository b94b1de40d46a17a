// SPDX-License-Identifier: MIT
#include "ui/Localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Makes Japanese the default locale, then loads and installs Qt's qtbase translation; the locale
// stays Japanese even when loading fails.
bool installJapaneseQtTexts() {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Its parent would otherwise keep the empty translator until the application ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
