// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

// A dialog without a cancel button: Escape does nothing, as no button is there to take it.
class NoCancelDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
