// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* owner = nullptr);
    ~TAboutBox() override;

    void OKButtonClick();

private:
    Ui::TAboutBox* ui;
};

// The spare instance the program entry makes; each showing makes its own.
extern TAboutBox* AboutBox;
