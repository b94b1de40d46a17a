/*
 * Declares a dialog and a global pointer, null again once main's event loop ends.
 */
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

    Ui::TAboutBox* ui;

    void OKButtonClick();
};

extern TAboutBox* AboutBox;
