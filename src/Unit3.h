#pragma once

#include "FormStyle.h"

class TForm1;

namespace Ui {
class TForm3;
}

// The editor of the text that typing mode asks for.
class TForm3 : public NoCancelDialog {
    Q_OBJECT

public:
    explicit TForm3(TForm1& owner);
    ~TForm3() override;

    Ui::TForm3* ui;

    // The text of Memo1, with CR LF line breaks.
    QString text() const;
    void setText(const QString& text);

    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    TForm1& m_owner;
};

extern TForm3* Form3;
