// SPDX-License-Identifier: MIT
// The main window's start and end, and the settings a run leaves for the next.
#include "forms/MainWindow.h"

#include "alarm/Alarm.h"
#include "core/TimeText.h"
#include "log/Logging.h"
#include "platform/WindowSystem.h"
#include "ui/Dialogs.h"
#include "ui/ErrorGuard.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// How long a window that is not painted keeps the sound system waiting.
constexpr std::chrono::milliseconds SoundFallback{3000};
// The display's bell, while an alarm rings without sound.
constexpr std::chrono::milliseconds BellBeat{1000};

// A window placed where no screen shows its title bar could never be reached again.
bool onSomeScreen(const QPoint& topLeft) {
    const QRect titleBar(topLeft, QSize(100, 20));
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QScreen* screen) {
        return screen->availableGeometry().intersects(titleBar);
    });
}

} // namespace

void TForm1::FormCreate() {
    m_services.windowSystem.removeSizeCommand(this);
    // A window that is never painted (started minimised, say) must not leave the alarm to
    // load its sound at the minute.
    m_soundFallback->setObjectName(QStringLiteral("soundFallback"));
    m_soundFallback->setSingleShot(true);
    m_soundFallback->setInterval(SoundFallback);
    connect(m_soundFallback, &QTimer::timeout, this, [this] { run(&TForm1::prepareSound); });
    m_soundFallback->start();
    m_bell->setObjectName(QStringLiteral("bell"));
    m_bell->setInterval(BellBeat);
    connect(m_bell, &QTimer::timeout, this, [this] { run(&TForm1::ringBellInstead); });
    // Settings that cannot be read are reported, and start-up goes on as a first start would:
    // an alarm program that stops here never rings.
    const bool read =
        m_alarm.hasSettings() && guarded(m_services.dialogs, [this] { ReadSetting(); });
    if (!read) {
        ui->CheckBox1->setChecked(false);
        m_alarm.startFresh();
        showLevel();
        // The output's volume is read once the sound system is ready, after the window shows.
        m_levelAtAnswer = true;
    }
    if (!m_alarm.soundFile().isEmpty() && !m_alarm.hasSoundFile()) {
        // The file may come back (a drive plugged in later); the alarm rings either way.
        m_services.dialogs.warning(
            QStringLiteral("再生するファイル %1 が見つかりません\n\r時刻には内蔵の音が鳴ります")
                .arg(m_alarm.soundFile()));
        TimerON();
    } else {
        Button1Click();
    }
    Timer1Timer();
    m_alarm.nameMissedWhileClosed();
    m_started = true;
    if (m_warnAtAnswer || m_levelAtAnswer)
        m_alarm.checkSoundWhenReady();
}

bool TForm1::event(QEvent* event) {
    // Queued, so that the sound module starts loading once this first frame is on screen.
    if (event->type() == QEvent::Paint && !std::exchange(m_painted, true))
        QTimer::singleShot(0, this, [this] { run(&TForm1::prepareSound); });
    return QMainWindow::event(event);
}

void TForm1::prepareSound() {
    if (std::exchange(m_soundPrepared, true))
        return;
    m_soundFallback->stop();
    m_alarm.prepareSound();
    emit firstPainted();
}

void TForm1::soundCheckedAtStart(SoundState state) {
    if (std::exchange(m_levelAtAnswer, false) && state == SoundState::Ready)
        showFirstStartLevel();
    if (std::exchange(m_warnAtAnswer, false))
        warnIfCannotBeHeard();
}

void TForm1::showFirstStartLevel() {
    // A volume that cannot be read is no reason for a silent slider: it stays where it is.
    if (m_alarm.takeOutputLevel())
        showLevel();
}

void TForm1::FormDestroy() {
    // The person's volume must come back even when the program ends mid-alarm.
    if (m_alarm.isPlaying())
        StopPlay();
    // Before the settings, whose failure would end this here.
    m_alarm.recordEnd();
    if (!m_skipFinalWrite)
        WriteSetting();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close that failed is not completed, unless the person would rather end without saving.
    if (guarded(m_services.dialogs, [this] { FormClose(); }) || mayEndWithoutSaving())
        event->accept();
    else
        event->ignore();
}

bool TForm1::mayEndWithoutSaving() {
    // A setting that cannot be written must not keep the program from ending; it is the
    // person's choice, after the error that says why. No is the default: the safe answer.
    m_skipFinalWrite = m_services.dialogs.confirm(QStringLiteral("設定を保存せずに終了しますか？"),
                                                  Dialogs::Answer::No);
    return m_skipFinalWrite;
}

void TForm1::FormClose() {
    Button3Click();
    WriteSetting();
}

void TForm1::Exit2Click() {
    Button3Click();
    if (!guarded(m_services.dialogs, [this] { WriteSetting(); }) && !mayEndWithoutSaving())
        return;
    // Ends the loop without a close event: the settings were just written.
    QCoreApplication::exit(0);
}

void TForm1::ReadSetting() {
    const SavedSettings saved = m_alarm.load();
    move(onSomeScreen(saved.position) ? saved.position : SavedSettings().position);
    showLevel();
    showSoundFile();
    // An unreadable typing text must not cost the alarm times: report it and go on.
    if (m_alarm.hasTypingTextFile())
        guarded(m_services.dialogs, [this] { m_alarm.loadTypingText(); });
    ui->CheckBox1->setChecked(saved.typingMode);
    ui->Edit_h->setText(HourOfTime(saved.times[0]));
    ui->Edit_m->setText(MinuteOfTime(saved.times[0]));
}

void TForm1::endQuietly() {
    if (m_alarm.isPlaying())
        StopPlay();
    try {
        WriteSetting();
    } catch (const std::exception& e) {
        qCWarning(lcWindow, "%s", e.what());
    }
    // The session may not wait for the destructor (Windows ends the process once it has asked).
    m_alarm.recordEnd();
    m_skipFinalWrite = true;
}

void TForm1::keepChange() {
    // Written at once, so that a change outlives an end that never reaches the close: a
    // logout, a kill, a power cut. Nothing is written while start-up is still reading.
    if (!m_started)
        return;
    try {
        WriteSetting();
        m_keepFailed = false;
    } catch (const std::exception& e) {
        qCWarning(lcWindow, "%s", e.what());
        // Shown once, not at every change; closing shows it again.
        if (!std::exchange(m_keepFailed, true))
            throw;
    }
}

void TForm1::WriteSetting() {
    m_alarm.save(pos(), ui->CheckBox1->isChecked());
}
