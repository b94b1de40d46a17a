// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/AlarmSchedule.h"
#include "alarm/Playback.h"
#include "alarm/Settings.h"
#include "alarm/SoundFileLoader.h"
#include "alarm/WallClockTicker.h"
#include "platform/Volume.h"

#include <QDateTime>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTime>

#include <optional>

class Clock;
class SleepInhibitor;
class Sound;

// The outside world the alarm runs on.
struct AlarmServices {
    Clock& clock;
    Sound& sound;
    SleepInhibitor& sleepInhibitor;
};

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
    Alarm(const AlarmServices& services, const QString& settingsFolder, QObject* parent = nullptr);
    ~Alarm() override;

    // ---- Times
    const AlarmSchedule& schedule() const { return m_schedule; }
    void setSlot(int index, QTime time);
    void clearSlot(int index);

    // ---- Clock and arming
    QDateTime now() const;
    bool isArmed() const { return m_ticker.isActive(); }
    // Ticks from now on until the program ends, and keeps the computer from falling asleep by
    // itself meanwhile. Arming again leaves the ticks where they are.
    void arm();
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
    // Asks the sound system whether an alarm could be heard; soundStateChanged tells a change.
    void checkSound();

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
    void save(const QPoint& position, bool typingMode) const;

signals:
    void ticked(const AlarmTick& tick);
    void slotChanged(int index);
    // A sound began (the alarm, a test) or stopped.
    void playingChanged(bool playing);
    // The alarm began.
    void ringing();
    void soundStateChanged(SoundState state);
    void testLoadingChanged(bool loading);
    // The test's file could not be read.
    void testFailed(const QString& fileName);

private:
    void tickAt(const QDateTime& now);
    // Minutes to the alarm the countdown shows; nothing while disarmed or with no time set.
    std::optional<int> ComputeUntilRing(QTime minute) const;
    void playLoadedTest(const QByteArray& image);

    Clock& m_clock;
    SleepInhibitor& m_sleepInhibitor;
    AlarmSchedule m_schedule;
    WallClockTicker m_ticker;
    Playback m_playback;
    SoundFileLoader m_testLoader;
    Settings m_settings;
    QString m_soundFile;
    QString m_typingText;
    VolumeLevel m_level;
};
