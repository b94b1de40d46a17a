#pragma once

#include "FakeClock.h"
#include "FakeDialogs.h"
#include "FakeSound.h"
#include "FakeWindowSystem.h"
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

// A main window on fakes, in a folder of its own that stands for the program's folder.
struct Harness {
    FakeClock clock;
    FakeSound sound;
    FakeDialogs dialogs;
    FakeWindowSystem windowSystem;
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    TForm1& start() {
        form = std::make_unique<TForm1>(
            Services{clock, sound, dialogs, windowSystem, dir.path() + u'/'});
        return *form;
    }
    Ui::TForm1& ui() { return *form->ui; }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    // A main window past its first start, with a sound file chosen and nothing shown yet.
    TForm1& startWithFile() {
        start();
        ui().Label_File->setText(writeFile(QStringLiteral("bell.wav"), "RIFF-bell"));
        dialogs.shown.clear();
        sound.calls.clear();
        return *form;
    }
    void confirm(int slotIndex, const QString& h, const QString& m) {
        ui().ComboBox1->setCurrentIndex(slotIndex);
        ui().Edit_h->setText(h);
        ui().Edit_m->setText(m);
        form->Label9Click();
    }
};

// Runs `answer` on the next modal dialog once it is up; Qt's own dialog tests do the same.
template <class Dialog> void whenModal(std::function<void(Dialog&)> answer) {
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("expected dialog is not up");
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        QPointer<Dialog> guard(dialog);
        answer(*dialog);
        // A failed check must not leave the modal loop running.
        if (guard && guard->isVisible())
            guard->close();
    });
}
