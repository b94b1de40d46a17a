// SPDX-License-Identifier: MIT
#include "forms/Unit3.h"

#include "core/TypingTextLines.h"
#include "forms/FormSetup.h"
#include "ui/Dialogs.h"
#include "ui_Unit3.h"

#include <QGuiApplication>
#include <QInputMethod>

TForm3* Form3 = nullptr;

TForm3::TForm3(const QString& typingText, Dialogs& dialogs, QWidget* owner)
    : NoCancelDialog(owner), ui(new Ui::TForm3), m_dialogs(dialogs), m_typingText(typingText) {
    setUpForm(this, ui,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    ui->Memo1->setFocus();
    ui->Memo1->setAccessibleName(ui->Label1->text());
    connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    setText(m_typingText);
}

TForm3::~TForm3() {
    delete ui;
}

QString TForm3::text() const {
    return fromWidgetText(ui->Memo1->toPlainText());
}

void TForm3::setText(const QString& text) {
    ui->Memo1->setPlainText(toWidgetText(text));
}

void TForm3::Button1Click() {
    // A word still being composed by the input method belongs to the text.
    QGuiApplication::inputMethod()->commit();
    if (hasUntypeable(text())) {
        m_dialogs.warning(
            QStringLiteral("タイプできない文字が含まれています\n\r取り除いてください"));
        return;
    }
    accept();
}

void TForm3::Button2Click() {
    reject();
}

void TForm3::Button3Click() {
    ui->Memo1->clear();
    setText(m_typingText);
}
