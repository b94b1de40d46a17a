// SPDX-License-Identifier: MIT
#pragma once

#include "ui/Dialogs.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

// Answers every box at once and remembers what was asked, as "kind: text".
class FakeDialogs : public Dialogs {
public:
    QStringList shown;
    QList<bool> confirmAnswers; // taken from the front; the default answer when empty
    QString fileToOpen;
    std::function<void()> onShow; // runs inside each box, e.g. to see the window's state

    void warning(const QString& text) override { record(QStringLiteral("warning: ") + text); }
    bool confirm(const QString& text, Answer byDefault = Answer::Yes) override {
        record(QStringLiteral("confirm: ") + text);
        return confirmAnswers.isEmpty() ? byDefault == Answer::Yes : confirmAnswers.takeFirst();
    }
    void message(const QString& text) override { record(QStringLiteral("message: ") + text); }
    void error(const QString& text) override { record(QStringLiteral("error: ") + text); }
    QString openFile(QWidget*, const QString& filter) override {
        record(QStringLiteral("open: ") + filter);
        return fileToOpen;
    }

private:
    void record(const QString& entry) {
        shown << entry;
        if (onShow)
            onShow();
    }
};
