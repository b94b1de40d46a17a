// SPDX-License-Identifier: MIT
#pragma once

#include "FakeDialogs.h"
#include "FakeLoginStart.h"
#include "FakeWindowSystem.h"
#include "ModelHarness.h"
#include "TestFiles.h"
#include "forms/MainWindow.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "ui_MainWindow.h"
#include "ui_Unit1.h"
#include "ui_Unit2.h"
#include "ui_Unit3.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

// Failed comparisons of slots say which time.
// For each test's cleanup(): every window a test opened is closed again.
inline bool noWindowLeftOpen() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::none_of(windows.cbegin(), windows.cend(),
                        [](const QWidget* w) { return w->isVisible(); });
}

inline char* toString(const std::optional<QTime>& slot) {
    return QTest::toString(slot ? slot->toString(QStringLiteral("hh:mm"))
                                : QStringLiteral("unset"));
}

// The windows keep their widgets to themselves; tests find them by object name.
template <class Widget> void findChildInto(const QObject& root, Widget*& member, const char* name) {
    member = root.findChild<Widget*>(QLatin1String(name));
    if (!member)
        qFatal("%s has no %s", root.metaObject()->className(), name);
}

#define ORVANE_FIND(member) findChildInto(root, ui.member, #member)

inline Ui::TForm1 widgetsOf(const TForm1& root) {
    Ui::TForm1 ui{};
    ORVANE_FIND(N1);
    ORVANE_FIND(LoginStart1);
    ORVANE_FIND(Exit2);
    ORVANE_FIND(About1);
    ORVANE_FIND(centralwidget);
    ORVANE_FIND(Panel1);
    ORVANE_FIND(Label8);
    ORVANE_FIND(ComboBox1);
    ORVANE_FIND(Edit_h);
    ORVANE_FIND(Label1);
    ORVANE_FIND(Edit_m);
    ORVANE_FIND(Label2);
    ORVANE_FIND(Label9);
    ORVANE_FIND(Label10);
    ORVANE_FIND(Label7);
    ORVANE_FIND(TrackBar1);
    ORVANE_FIND(Label6);
    ORVANE_FIND(CheckBox1);
    ORVANE_FIND(Panel2);
    ORVANE_FIND(Label3);
    ORVANE_FIND(Label_Set_time1);
    ORVANE_FIND(Label_Set_time2);
    ORVANE_FIND(Label_Set_time3);
    ORVANE_FIND(Label5);
    ORVANE_FIND(Label_Now_time);
    ORVANE_FIND(Label11);
    ORVANE_FIND(Label12);
    ORVANE_FIND(Label_SoundState);
    ORVANE_FIND(Label4);
    ORVANE_FIND(Label_File);
    ORVANE_FIND(Button2);
    ORVANE_FIND(Button4);
    ORVANE_FIND(Button1);
    ORVANE_FIND(Button3);
    ORVANE_FIND(MainMenu1);
    ORVANE_FIND(Exit1);
    return ui;
}

inline Ui::TForm2 widgetsOf(const TForm2& root) {
    Ui::TForm2 ui{};
    ORVANE_FIND(Label1);
    ORVANE_FIND(Label2);
    ORVANE_FIND(Memo1);
    ORVANE_FIND(Button1);
    ORVANE_FIND(Button2);
    ORVANE_FIND(Button3);
    return ui;
}

inline Ui::TForm3 widgetsOf(const TForm3& root) {
    Ui::TForm3 ui{};
    ORVANE_FIND(Label1);
    ORVANE_FIND(Memo1);
    ORVANE_FIND(Button1);
    ORVANE_FIND(Button2);
    ORVANE_FIND(Button3);
    return ui;
}

inline Ui::TAboutBox widgetsOf(const TAboutBox& root) {
    Ui::TAboutBox ui{};
    ORVANE_FIND(Panel1);
    ORVANE_FIND(ProgramIcon);
    ORVANE_FIND(ProductName);
    ORVANE_FIND(Version);
    ORVANE_FIND(Copyright);
    ORVANE_FIND(Comments);
    ORVANE_FIND(OKButton);
    return ui;
}

#undef ORVANE_FIND

// A main window on fakes, in a folder of its own that stands for the program's folder.
struct Harness : AlarmFakes {
    FakeDialogs dialogs;
    FakeWindowSystem windowSystem;
    FakeLoginStart loginStart;
    std::unique_ptr<Alarm> model;
    std::unique_ptr<TForm1> form;

    // A program start: a new alarm and window over the same folder, clock and sound card, so
    // that nothing of an earlier start is kept but what the files hold.
    TForm1& start() {
        form.reset();
        // The old alarm first: its playback lets go of the sound card's listener.
        model.reset();
        model = std::make_unique<Alarm>(services(), Settings(dir.path() + u'/'));
        form = std::make_unique<TForm1>(*model, Services{dialogs, windowSystem, loginStart});
        m_ui = widgetsOf(*form);
        return *form;
    }
    Alarm& alarm() { return *model; }
    Ui::TForm1& ui() { return m_ui; }
    // The ticker's timer, to fire a tick as the event loop would.
    QTimer* tickTimer() { return model->findChild<QTimer*>(QStringLiteral("Timer1")); }
    // A tick of the timer at the fake clock's time.
    void tick() { QMetaObject::invokeMethod(tickTimer(), "timeout"); }
    // The alarm starts, as at its minute.
    void ring() { model->ring(); }

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        makeFile(path(name), bytes);
        return path(name);
    }
    // Through "ファイルを開く", as a person chooses it; the boxes shown are left as they were.
    void chooseSoundFile(const QString& name) {
        const QStringList shown = dialogs.shown;
        dialogs.fileToOpen = name;
        ui().Button2->click();
        dialogs.fileToOpen.clear();
        dialogs.shown = shown;
    }
    // A main window past its first start, with a sound file chosen and nothing shown yet.
    TForm1& startWithFile() {
        start();
        // What start-up leaves for the loop's first round (it asks the sound system) is done.
        QCoreApplication::processEvents();
        chooseSoundFile(writeFile(QStringLiteral("bell.wav"), "RIFF-bell"));
        dialogs.shown.clear();
        sound.calls.clear();
        return *form;
    }
    // Clicks "テスト" and waits until the file has been read.
    void pressTest() {
        ui().Button4->click();
        QTRY_VERIFY(!model->isLoadingTest());
    }
    // Picks a slot from the drop-down list, as a person does.
    void pickSlot(int index) {
        ui().ComboBox1->setCurrentIndex(index);
        emit ui().ComboBox1->activated(index);
    }
    // Enters a time for a slot and clicks "確定".
    void confirm(int slotIndex, const QString& h, const QString& m) {
        ui().ComboBox1->setCurrentIndex(slotIndex);
        ui().Edit_h->setText(h);
        ui().Edit_m->setText(m);
        ui().Label9->click();
    }

private:
    Ui::TForm1 m_ui{};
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
