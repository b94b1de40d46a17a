// SPDX-License-Identifier: MIT
#include "alarm/Alarm.h"
#include "alarm/SystemClock.h"
#include "app/SingleInstance.h"
#include "core/AtomicFile.h"
#include "forms/MainWindow.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "platform/LoginStart.h"
#include "platform/PowerEvents.h"
#include "platform/ProcessMemory.h"
#include "platform/SleepInhibitor.h"
#include "platform/Sound.h"
#include "platform/TerminationSignals.h"
#include "platform/WakeTimer.h"
#include "platform/WindowSystem.h"
#include "ui/Localization.h"
#include "ui/OrvaneStyle.h"
#include "ui/ProgramIcon.h"
#include "ui/QtDialogs.h"

#include <QApplication>
#include <QDir>

#include <optional>

int main(int argc, char* argv[]) {
    shareOneHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    // Wayland docks match the window to its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.orvane.Orvane"));
    QApplication::setStyle(new OrvaneStyle);
    installJapaneseQtTexts();
    // Heard from the first moment, so that an end asked for during start-up, or while one of
    // its boxes is open, is still a clean end that leaves no lock behind.
    TForm1* mainForm = nullptr;
    bool endAsked = false;
    whenAskedToEnd([&] {
        endAsked = true;
        if (mainForm)
            mainForm->endQuietly();
        // Every loop that runs, a start-up box's included.
        QCoreApplication::exit(0);
    });

    const QString programFolder =
        QDir(QCoreApplication::applicationDirPath()).absolutePath() + u'/';
    const QString settingsFolder = Settings::folderFor(programFolder);
    QtDialogs dialogs;
    // A second start only calls the running copy forward: it ends before any sound, volume or
    // settings are touched.
    SingleInstance instance(settingsFolder);
    const SingleInstance::Claim claim = instance.claim();
    if (endAsked)
        return 0;
    switch (claim) {
    case SingleInstance::Claim::Run:
        break;
    case SingleInstance::Claim::CalledForward:
        return 0;
    case SingleInstance::Claim::Unreachable:
        // Otherwise the person would see nothing at all happen.
        dialogs.warning(QStringLiteral("Orvane は既に起動していますが、応答がありません\n\r"
                                       "そのウィンドウを前面に出せませんでした"));
        return 0;
    }

    SystemClock clock;
    const std::unique_ptr<Sound> sound = createPlatformSound();
    const std::unique_ptr<SleepInhibitor> sleepInhibitor = createSleepInhibitor();
    const std::unique_ptr<WakeTimer> wakeTimer = createWakeTimer();
    const std::unique_ptr<PowerEvents> powerEvents = createPowerEvents();
    Alarm alarm(AlarmServices{clock, *sound, *sleepInhibitor, *wakeTimer, *powerEvents},
                Settings(settingsFolder, programFolder));
    const std::unique_ptr<LoginStart> loginStart = createLoginStart(writeFileAtomically);
    TForm1 form1(alarm, Services{dialogs, platformWindowSystem(), *loginStart});
    mainForm = &form1;
    if (endAsked) {
        form1.endQuietly();
        return 0;
    }
    instance.whenCalled([&form1] { platformWindowSystem().bringToFront(&form1); });
    // Started at login: the window must not cover the desktop the person has just logged in to.
    if (QCoreApplication::arguments().contains(QLatin1String(LoginStartArgument)))
        form1.showMinimized();
    else
        form1.show();
    // Spare instances, as the dialogs' global references start out; each opening makes its own.
    // Made once the main window is on screen, so that its first paint is not kept waiting.
    std::optional<TAboutBox> aboutBox;
    std::optional<TForm2> form2;
    std::optional<TForm3> form3;
    QObject::connect(&form1, &TForm1::firstPainted, &form1, [&] {
        showProgramIcon();
        AboutBox = &aboutBox.emplace();
        Form2 = &form2.emplace(alarm.typingText(), dialogs, &form1);
        Form3 = &form3.emplace(alarm.typingText(), dialogs, &form1);
    });
    const int code = QApplication::exec();
    Form2 = nullptr;
    Form3 = nullptr;
    AboutBox = nullptr;
    return code;
}
