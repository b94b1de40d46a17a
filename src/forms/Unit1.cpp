// SPDX-License-Identifier: MIT
#include "forms/Unit1.h"

#include "forms/FormSetup.h"
#include "ui/ProgramIcon.h"
#include "ui_Unit1.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner), ui(new Ui::TAboutBox) {
    setUpForm(this, ui,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(298, 116);
    ui->ProgramIcon->setPixmap(programIcon().pixmap(32, 32));
    connect(ui->OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

TAboutBox::~TAboutBox() {
    delete ui;
}

void TAboutBox::OKButtonClick() {
    accept();
}
