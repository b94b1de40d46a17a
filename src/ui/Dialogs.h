// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The program's message boxes and the open-file dialog. Texts are passed exactly as
// the program holds them; how they are drawn is the backend's business.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // "警告", exclamation icon, OK.
    virtual void warning(const QString& text) = 0;
    enum class Answer { Yes, No };
    // "確認", question icon, Yes and No, `byDefault` the one Enter gives; true for Yes.
    virtual bool confirm(const QString& text, Answer byDefault = Answer::Yes) = 0;
    // The application title, no icon, OK.
    virtual void message(const QString& text) = 0;
    // The default error box: "Orvane", error icon, OK.
    virtual void error(const QString& text) = 0;
    // Open-file dialog with a filter of the form "Name|pattern"; empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& filter) = 0;
};
