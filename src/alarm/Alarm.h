// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/AlarmSchedule.h"
#include "alarm/AlarmStatus.h"
#include "alarm/EndRecord.h"
#include "alarm/Playback.h"
#include "alarm/Settings.h"
#include "alarm/SoundFileLoader.h"
#include "alarm/WallClockTicker.h"
#include "platform/PowerEvents.h"
#include "platform/Volume.h"
#include "platform/WakeTimer.h"

#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTime>

#include <optional>
#include <utility>

class Clock;
class SleepInhibitor;
class Sound;

// The outside world the alarm runs on.
struct AlarmServices {
    Clock& clock;
    Sound& sound;
    SleepInhibitor& sleepInhibitor;
    WakeTimer& wakeTimer;
    PowerEvents& powerEvents;
};

// Who arms the alarm: start-up, or a person who is there to be told what cannot work.
enum class Arming { AtStart, ByPerson };

// What one tick has to show.
struct AlarmTick {
    QTime minute;                 // the clock's hour and minute
    std::optional<int> countdown; // minutes to the next alarm; none while disarmed or unset
    bool rings = false;           // this tick starts the alarm
};

// The alarm's model, free of widgets: it keeps the times, ticks, rings, stops and tests by
// itself, and keeps what a run leaves for the next. A window shows its state and signals and
// passes the person's commands to it.
class Alarm : public QObject {
    Q_OBJECT

public:
    Alarm(const AlarmServices& services, const Settings& settings, QObject* parent = nullptr);
    ~Alarm() override;

    // ---- Times
    const AlarmSchedule& schedule() const { return m_schedule; }
    void setSlot(int index, QTime time);
    void clearSlot(int index);

    // ---- Clock and arming
    QDateTime now() const;
    bool isArmed() const { return m_ticker.isActive(); }
    // Ticks from now on until the program ends, keeps the computer from falling asleep by itself
    // meanwhile, and wakes it from sleep before each alarm where the system allows. Arming again
    // leaves the ticks where they are.
    void arm(Arming how);
    // One tick now, as start-up and a confirmed time run it; the ticker's own come by
    // themselves.
    void tick();

    // ---- Sound
    const QString& soundFile() const { return m_soundFile; }
    // Empty: none chosen.
    void setSoundFile(const QString& fileName);
    // The chosen file is there.
    bool hasSoundFile() const;
    VolumeLevel level() const { return m_level; }
    void setLevel(VolumeLevel level) { m_level = level; }
    // A first start: the alarm takes the output's volume now as its level, where it can be
    // read. Asks the sound system, which may take a moment.
    bool takeOutputLevel();
    bool isPlaying() const { return m_playback.isPlaying(); }
    bool isLoadingTest() const { return m_testLoader.isLoading(); }
    // The alarm: the chosen file in a loop at the alarm's level, over whatever plays.
    void ring();
    // A test of `fileName`, read into memory apart; a file too big for that plays by name.
    // Nothing while a sound plays or a test is being read.
    void test(const QString& fileName);
    // A test still being read is dropped.
    void cancelTest();
    // Silence, and the output's volume as the person had it.
    void stop();
    SoundState soundState() const { return m_playback.state(); }
    // NoModule: what cannot be loaded, and where.
    QString soundProblem() const { return m_playback.problem(); }
    // Asks the sound system whether an alarm could be heard; soundStateChanged tells a change.
    void checkSound();
    // The same once the sound system is ready, without waiting for it; soundChecked tells the
    // answer.
    void checkSoundWhenReady() { m_playback.probeWhenReady(); }
    // The window is on screen: the sound system may get ready now.
    void prepareSound() { m_playback.prepare(); }

    // Minutes to the alarm the countdown shows; nothing while disarmed or with no time set.
    std::optional<int> ComputeUntilRing(QTime minute) const;

    // ---- What the status row says
    AlarmStatus status() const { return m_status; }
    // The person has seen what was missed: the row lets go of it.
    void dismissMissed();

    // ---- The program's end and the next start
    // The program ends, or the session says it is about to: while armed, the moment the alarm
    // stops watching and the times it watches for are kept for the next start; otherwise
    // nothing is. A failure is only logged: nothing may keep the program from ending.
    void recordEnd();
    // Start-up: names, as missed, the set times of the last run whose minute passed while the
    // program was closed, and lets go of its record. The minute that is now is not passed: it
    // rings. Without a record (a crash, a kill, a power cut) nothing is named.
    void nameMissedWhileClosed();

    // ---- Typing text and settings
    // CR LF line breaks.
    const QString& typingText() const { return m_typingText; }
    void setTypingText(const QString& text) { m_typingText = text; }
    // Orvane.ini is there.
    bool hasSettings() const { return m_settings.exists(); }
    bool hasTypingTextFile() const { return m_settings.hasTypingTextFile(); }
    // A first start's typing text and level.
    void startFresh();
    // Takes the alarm's part of Orvane.ini and returns the whole for the window's part. Throws
    // FileError and then changes nothing.
    SavedSettings load();
    // TYPE.ini's typing text; throws FileError.
    void loadTypingText();
    // Both files, with the window's part; throws FileError.
    void save(const QPoint& position, bool typingMode);

signals:
    void ticked(const AlarmTick& tick);
    void slotChanged(int index);
    // A sound began (the alarm, a test) or stopped.
    void playingChanged(bool playing);
    // The alarm began.
    void ringing();
    void soundStateChanged(SoundState state);
    void soundChecked(SoundState state);
    void testLoadingChanged(bool loading);
    // The test's file could not be read.
    void testFailed(const QString& fileName);
    void statusChanged(const AlarmStatus& status);
    // Set times passed without their alarm, the computer asleep or the clock jumping; status()
    // names them.
    void missedAlarms();
    // A person armed the alarm, and the computer cannot be woken from sleep for it.
    void cannotWakeOnArming(const WakeStatus& status);

private:
    enum class TickCause { Asked, Timer, Resume };

    void tickAt(const QDateTime& now, Passage passage);
    // The one place that tells how the clock came to a tick: a sleep, ticking on, or unwatched.
    Passage passageTo(TickCause cause);
    void onTimerTick(const QDateTime& now);
    void onPowerEvent(PowerEvent event);
    void onWakeStatus(const WakeStatus& status);
    void reportMissed(const QList<QTime>& times, MissedBecause because);
    // Ticking on long after an end was recorded, the program did not end after all.
    void dropEndThatDidNotCome(const QDateTime& now);
    // The wake-up follows the next alarm; asked of the system only when it moves.
    void updateWake(const QDateTime& now);
    void updateStatus();
    void openAheadOfRing(const QDateTime& now);
    void playLoadedTest(const QByteArray& image);

    Clock& m_clock;
    SleepInhibitor& m_sleepInhibitor;
    WakeTimer& m_wakeTimer;
    PowerEvents& m_powerEvents;
    AlarmSchedule m_schedule;
    WallClockTicker m_ticker;
    Playback m_playback;
    SoundFileLoader m_testLoader;
    Settings m_settings;
    EndRecord m_endRecord;
    std::optional<QDateTime> m_endRecordedAt;
    QString m_soundFile;
    QString m_openedAhead; // the sound file opened for the coming minute's ring
    QString m_typingText;
    VolumeLevel m_level;
    bool m_alarmRings = false;
    std::optional<QDateTime> m_wakeAt;                        // the wake-up asked for, in UTC
    std::optional<std::pair<qint64, int>> m_wakeWorkedOutFor; // wall minute and offset of a tick
    std::optional<WakeStatus> m_wakeStatus;                   // nothing until the system has said
    bool m_wakeAnswerAwaited = false; // a person armed before the system said
    bool m_slept = false;             // armed, and the computer went to sleep
    QList<QTime> m_missed;
    MissedBecause m_missedBecause = MissedBecause::Sleep;
    AlarmStatus m_status;
};
