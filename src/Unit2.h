#pragma once

#include "FormStyle.h"

class TForm1;

namespace Ui {
class TForm2;
}

// The typing challenge: the alarm stops only once the text is typed exactly.
class TForm2 : public NoCancelDialog {
    Q_OBJECT

public:
    explicit TForm2(TForm1& owner);
    ~TForm2() override;

    Ui::TForm2* ui;

    // The caption of Label1, with the typing text's CR LF line breaks.
    QString target() const;
    void setTarget(const QString& text);
    // The text of Memo1, with CR LF line breaks.
    QString typed() const;
    void setTyped(const QString& text);

    int JudgeTyping() const;
    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    TForm1& m_owner;
};

extern TForm2* Form2;
