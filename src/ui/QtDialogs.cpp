// SPDX-License-Identifier: MIT
#include "ui/QtDialogs.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

// Shows one modal box and returns the value of the button that closed it. The default button
// matters only when the box has a Yes button.
int showBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton = QMessageBox::Yes) {
    // No parent: the box centres itself on the screen, not on the main window.
    QMessageBox box(icon, caption, QtDialogs::displayText(text), buttons);
    box.setTextFormat(Qt::PlainText);
    // button() gives null for a button the box was not made with, so each of these blocks touches
    // only the boxes that have it.
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("OK"));
    if (QAbstractButton* yes = box.button(QMessageBox::Yes)) {
        yes->setText(QStringLiteral("はい(&Y)"));
        box.setDefaultButton(defaultButton);
    }
    if (QAbstractButton* no = box.button(QMessageBox::No)) {
        no->setText(QStringLiteral("いいえ(&N)"));
        // Escape then answers いいえ, and confirm() returns false.
        box.setEscapeButton(QMessageBox::No);
    }
    return box.exec();
}

} // namespace

QString QtDialogs::displayText(const QString& text) {
    QString shown = text;
    // The pairs go first: were lone CRs replaced before them, "\r\n" would become two line breaks.
    // A blank line, "\r\n\r\n", still comes out as two.
    shown.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

QString QtDialogs::qtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Takes the parts two by two; a last name without a pattern is dropped, and an empty filter
    // gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& name = parts[i];
        const QString pattern = parts[i + 1];
        // Qt separates patterns by spaces: "*.wav;*.mp3" becomes "(*.wav *.mp3)". The replacement
        // works in place, hence the copy.
        const QString wanted = u'(' + QString(pattern).replace(u';', u' ') + u')';
        // A name that already ends in or holds the same list is not given it twice.
        filters << (name.contains(wanted) ? name : name + u' ' + wanted);
    }
    return filters.join(QLatin1String(";;"));
}

void QtDialogs::warning(const QString& text) {
    showBox(QMessageBox::Warning, QStringLiteral("警告"), text, QMessageBox::Ok);
}

bool QtDialogs::confirm(const QString& text, Answer byDefault) {
    return showBox(QMessageBox::Question, QStringLiteral("確認"), text,
                   QMessageBox::Yes | QMessageBox::No,
                   byDefault == Answer::Yes ? QMessageBox::Yes : QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtDialogs::message(const QString& text) {
    showBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
}

void QtDialogs::error(const QString& text) {
    showBox(QMessageBox::Critical, QStringLiteral("Orvane"), text, QMessageBox::Ok);
}

QString QtDialogs::openFile(QWidget* parent, const QString& filter) {
    // Returns an empty string when the person cancels.
    return QFileDialog::getOpenFileName(parent, QString(), QString(), qtFilter(filter));
}
