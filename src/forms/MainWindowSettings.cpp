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
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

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
    // Settings that cannot be read are reported, and start-up goes on as a first start would:
    // an alarm program that stops here never rings.
    const bool read =
        m_alarm.hasSettings() && guarded(m_services.dialogs, [this] { ReadSetting(); });
    if (!read) {
        ui->CheckBox1->setChecked(false);
        m_alarm.startFresh();
        showLevel();
        // The output's volume is asked once the window shows: the sound system may be slow.
        QTimer::singleShot(0, this, [this] { run(&TForm1::showFirstStartLevel); });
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
    m_started = true;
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
