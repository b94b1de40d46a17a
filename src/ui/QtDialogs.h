// SPDX-License-Identifier: MIT
#pragma once

#include "ui/Dialogs.h"

// Message boxes centred on the screen, with the program's Japanese captions and buttons.
class QtDialogs : public Dialogs {
public:
    void warning(const QString& text) override;
    bool confirm(const QString& text, Answer byDefault = Answer::Yes) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
    QString openFile(QWidget* parent, const QString& filter) override;

    // How a text is drawn: a CR beside an LF is one line break, not a mark of its own.
    static QString displayText(const QString& text);
    // "Name|pattern|Name|pattern" as Qt's "Name (pattern);;Name (pattern)".
    static QString qtFilter(const QString& filter);
};
