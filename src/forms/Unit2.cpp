// SPDX-License-Identifier: MIT
#include "forms/Unit2.h"

#include "core/TypingTextLines.h"
#include "forms/FormSetup.h"
#include "ui/Accessibility.h"
#include "ui/Dialogs.h"
#include "ui_Unit2.h"

#include <QGuiApplication>
#include <QInputMethod>

TForm2* Form2 = nullptr;

namespace {

// Positions count characters: a character outside the BMP is one position, never split.
QString dropFirst(const QString& text, int count) {
    const QList<uint> chars = text.toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()) + count,
                             chars.size() - count);
}

// Text that looks the same is the same: "か" + U+3099 and "が" compare equal. Nothing else is
// folded: case and full-width forms still count.
QString comparable(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

TForm2::TForm2(const QString& typingText, Dialogs& dialogs, QWidget* owner)
    : NoCancelDialog(owner), ui(new Ui::TForm2), m_dialogs(dialogs), m_typingText(typingText) {
    setUpForm(this, ui,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    QPalette white = ui->Label1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->Label1->setPalette(white);
    ui->Memo1->setFocus();
    exposeAsValue(ui->Label1, QStringLiteral("残りの文"));
    ui->Memo1->setAccessibleName(QStringLiteral("タイピング"));
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    setTarget(m_typingText);
}

TForm2::~TForm2() {
    delete ui;
}

QString TForm2::target() const {
    return fromWidgetText(ui->Label1->text());
}

void TForm2::setTarget(const QString& text) {
    const QString shown = toWidgetText(text);
    if (shown == ui->Label1->text())
        return;
    ui->Label1->setText(shown);
    // What is left to type is read out whenever it changes.
    announceValue(ui->Label1);
}

QString TForm2::typed() const {
    return fromWidgetText(ui->Memo1->toPlainText());
}

void TForm2::setTyped(const QString& text) {
    ui->Memo1->setPlainText(toWidgetText(text));
    // The user goes on typing, or deletes the wrong character, at the end of what is left.
    ui->Memo1->moveCursor(QTextCursor::End);
}

int TForm2::JudgeTyping() const {
    const QList<uint> t = comparable(target()).toUcs4();
    const QList<uint> u = comparable(typed()).toUcs4();
    if (t == u)
        return -1;
    const qsizetype n = std::min(t.size(), u.size());
    if (n == 0)
        return 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (t[i] != u[i])
            return static_cast<int>(i + 1);
    }
    return static_cast<int>(n + 1);
}

void TForm2::Button1Click() {
    // A word still being composed by the input method belongs to what was typed.
    QGuiApplication::inputMethod()->commit();
    const int a = JudgeTyping();
    QString t = comparable(target());
    QString u = comparable(typed());
    if (a == -1) {
        emit typedThrough();
        close();
        return;
    }
    if (a > 1) {
        t = dropFirst(t, a - 1);
        u = dropFirst(u, a - 1);
    }
    setTarget(t);
    setTyped(u);
}

void TForm2::Button2Click() {
    if (!m_dialogs.confirm(QStringLiteral("初めからやり直しますか？")))
        return;
    setTarget(m_typingText);
    ui->Memo1->clear();
}

void TForm2::Button3Click() {
    close();
}
