// SPDX-License-Identifier: MIT
#pragma once

#include "ui/NoCancelDialog.h"

class Dialogs;

namespace Ui {
class TForm2;
}

// The typing challenge: the alarm stops only once the text is typed exactly.
class TForm2 : public NoCancelDialog {
    Q_OBJECT

public:
    // `typingText` has CR LF line breaks; "やり直し" goes back to it.
    TForm2(const QString& typingText, Dialogs& dialogs, QWidget* owner = nullptr);
    ~TForm2() override;

    // The caption of Label1, with the typing text's CR LF line breaks.
    QString target() const;
    // The text of Memo1, with CR LF line breaks.
    QString typed() const;
    void setTyped(const QString& text);

    int JudgeTyping() const;
    void Button1Click();
    void Button2Click();
    void Button3Click();

signals:
    // The whole text was typed; the dialog closes itself after this.
    void typedThrough();

private:
    void setTarget(const QString& text);

    Ui::TForm2* ui;
    Dialogs& m_dialogs;
    QString m_typingText;
};

extern TForm2* Form2;
