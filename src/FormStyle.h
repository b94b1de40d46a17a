#pragma once

#include <QDialog>
#include <QtGlobal>
#include <memory>
#include <utility>

class QWidget;

// What all the program's windows share: the Japanese UI gothic at 12 pixels, and the icon.
void applyFormStyle(QWidget* form);

// A dialog without a cancel button: Escape does nothing, as no button is there to take it.
class NoCancelDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Opens a dialog the way every dialog of the program is opened: a fresh instance owned by
// the main window, reachable through its global reference while it is up, shown modally and
// released when the modal loop returns (also when an error interrupts it).
template <class Form, class Setup, class... Args>
void showFreshModal(Form*& global, Setup&& setup, Args&&... args) {
    const std::unique_ptr<Form> form(new Form(std::forward<Args>(args)...));
    struct Restore {
        Form*& global;
        Form* previous;
        ~Restore() { global = previous; }
    } restore{global, global};
    global = form.get();
    setup(*form);
    form->exec();
}
