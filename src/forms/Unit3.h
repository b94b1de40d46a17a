// SPDX-License-Identifier: MIT
#pragma once

#include "ui/NoCancelDialog.h"

class Dialogs;

namespace Ui {
class TForm3;
}

// The editor of the text that typing mode asks for. Accepted, text() is the new text.
class TForm3 : public NoCancelDialog {
    Q_OBJECT

public:
    // `typingText` has CR LF line breaks; "元に戻す" goes back to it.
    TForm3(const QString& typingText, Dialogs& dialogs, QWidget* owner = nullptr);
    ~TForm3() override;

    // The text of Memo1, with CR LF line breaks.
    QString text() const;
    void setText(const QString& text);

    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    Ui::TForm3* ui;
    Dialogs& m_dialogs;
    QString m_typingText;
};

extern TForm3* Form3;
