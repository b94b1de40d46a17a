// SPDX-License-Identifier: MIT
#include "alarm/Alarm.h"

#include "alarm/Clock.h"
#include "platform/SleepInhibitor.h"

#include <QFileInfo>

#include <utility>

namespace {

// A test of a bigger file plays it by name, as the alarm does, instead of from memory.
constexpr qint64 LargestTestImage = 64 * 1024 * 1024;

} // namespace

Alarm::Alarm(const AlarmServices& services, const Settings& settings, QObject* parent)
    : QObject(parent), m_clock(services.clock), m_sleepInhibitor(services.sleepInhibitor),
      m_wakeTimer(services.wakeTimer), m_powerEvents(services.powerEvents),
      m_ticker(services.clock, this), m_playback(services.sound, settings.volumeRecordPath(), this),
      m_testLoader(this), m_settings(settings), m_endRecord(settings.endRecordPath()) {
    connect(&m_ticker, &WallClockTicker::ticked, this, &Alarm::onTimerTick);
    connect(&m_playback, &Playback::soundStateChanged, this, [this](SoundState state) {
        emit soundStateChanged(state);
        updateStatus();
    });
    connect(&m_playback, &Playback::probed, this, &Alarm::soundChecked);
    connect(&m_playback, &Playback::refusalChanged, this, &Alarm::updateStatus);
    connect(&m_testLoader, &SoundFileLoader::loaded, this, &Alarm::playLoadedTest);
    connect(&m_testLoader, &SoundFileLoader::failed, this, [this](const QString& fileName) {
        emit testLoadingChanged(false);
        emit testFailed(fileName);
    });
    m_wakeTimer.setListener([this](const WakeStatus& status) { onWakeStatus(status); });
    m_powerEvents.setListener([this](PowerEvent event) { onPowerEvent(event); });
}

Alarm::~Alarm() {
    m_powerEvents.setListener({});
    m_wakeTimer.setListener({});
    // Nothing is left to wake the computer for.
    if (m_wakeAt)
        m_wakeTimer.cancel();
    if (m_alarmRings)
        m_sleepInhibitor.keepDisplayOn(false);
    m_sleepInhibitor.release();
}

// ---- Times

void Alarm::setSlot(int index, QTime time) {
    m_schedule.set(index, time);
    emit slotChanged(index);
    updateWake(m_clock.now());
}

void Alarm::clearSlot(int index) {
    m_schedule.clear(index);
    emit slotChanged(index);
    updateWake(m_clock.now());
}

// ---- Clock and arming

QDateTime Alarm::now() const {
    return m_clock.now();
}

void Alarm::arm(Arming how) {
    const QDateTime now = m_clock.now();
    // A time that passed while nothing watched the clock is not rung late now.
    if (!isArmed())
        m_schedule.watchFrom(now);
    m_ticker.start();
    // Armed until the program ends: a computer that falls asleep by itself wakes for nothing.
    m_sleepInhibitor.hold(QStringLiteral("アラームが設定されています"));
    updateWake(now);
    if (how == Arming::ByPerson) {
        if (!m_wakeStatus)
            m_wakeAnswerAwaited = true;
        else if (!m_wakeStatus->canWake)
            emit cannotWakeOnArming(*m_wakeStatus);
    }
    updateStatus();
}

void Alarm::tick() {
    tickAt(m_clock.now(), passageTo(TickCause::Asked));
}

void Alarm::onTimerTick(const QDateTime& now) {
    dropEndThatDidNotCome(now);
    tickAt(now, passageTo(TickCause::Timer));
}

Passage Alarm::passageTo(TickCause cause) {
    switch (cause) {
    case TickCause::Asked:
        // Start-up or a confirmed time: nothing was watched for since the last tick.
        return Passage::Unwatched;
    case TickCause::Timer:
        // A resume not heard of is found out here, at the timer's first tick after it.
        return std::exchange(m_slept, false) ? Passage::Slept : Passage::Ticking;
    case TickCause::Resume:
        m_slept = false;
        return isArmed() ? Passage::Slept : Passage::Unwatched;
    }
    return Passage::Unwatched;
}

void Alarm::tickAt(const QDateTime& now, Passage passage) {
    const QTime minute(now.time().hour(), now.time().minute());
    const DueAlarms due = m_schedule.takeDue(now, passage);
    emit ticked({minute, ComputeUntilRing(minute), due.rings});
    if (!due.missed.isEmpty())
        reportMissed(due.missed,
                     passage == Passage::Slept ? MissedBecause::Sleep : MissedBecause::ClockJump);
    // The mark goes as soon as the sound system is back, not only at the next arming.
    if (soundState() != SoundState::Ready)
        checkSound();
    if (due.rings)
        ring();
    openAheadOfRing(now);
    // Within one minute of the wall clock the next alarm stays the same: worked out once a
    // minute, not at every tick (each local time worked out reads the zone's file).
    const std::pair<qint64, int> wallMinute{wallMinuteOf(now), now.offsetFromUtc()};
    if (std::exchange(m_wakeWorkedOutFor, wallMinute) != wallMinute)
        updateWake(now);
}

void Alarm::openAheadOfRing(const QDateTime& now) {
    // In the last tick before an alarm's minute its file is opened, so that the ring has no
    // file to open as its minute begins; at any other tick it is let go.
    const bool soon = isArmed() && !isPlaying() && now.time().second() >= 50 &&
                      m_schedule.holds(now.time().addSecs(60));
    const QString file = soon ? m_soundFile : QString();
    if (file != m_openedAhead)
        m_playback.openAhead(m_openedAhead = file);
}

std::optional<int> Alarm::ComputeUntilRing(QTime minute) const {
    // No countdown while the timer is off: nothing would ring at its end.
    return isArmed() ? m_schedule.minutesUntilNext(minute) : std::nullopt;
}

// ---- Sound

void Alarm::setSoundFile(const QString& fileName) {
    m_soundFile = fileName;
}

bool Alarm::hasSoundFile() const {
    return !m_soundFile.isEmpty() && QFileInfo(m_soundFile).isFile();
}

bool Alarm::takeOutputLevel() {
    const auto volume = m_playback.outputVolume();
    if (volume)
        m_level = VolumeLevel::of(*volume);
    return volume.has_value();
}

void Alarm::ring() {
    m_playback.playFile(m_soundFile, m_level.volume());
    // Woken for it, the person must see what to type.
    if (!std::exchange(m_alarmRings, true))
        m_sleepInhibitor.keepDisplayOn(true);
    emit playingChanged(true);
    emit ringing();
    checkSound();
}

void Alarm::test(const QString& fileName) {
    if (isPlaying() || isLoadingTest())
        return;
    if (QFileInfo(fileName).size() > LargestTestImage) {
        m_playback.playFile(fileName, m_level.volume());
        emit playingChanged(true);
        return;
    }
    // Read apart from the window, which answers meanwhile; a stop cancels the reading.
    m_testLoader.load(fileName);
    emit testLoadingChanged(true);
}

void Alarm::playLoadedTest(const QByteArray& image) {
    emit testLoadingChanged(false);
    // An alarm that started meanwhile goes first.
    if (isPlaying())
        return;
    m_playback.playImage(image, m_level.volume());
    emit playingChanged(true);
}

void Alarm::cancelTest() {
    if (!isLoadingTest())
        return;
    m_testLoader.cancel();
    emit testLoadingChanged(false);
}

void Alarm::stop() {
    m_playback.stop();
    if (std::exchange(m_alarmRings, false))
        m_sleepInhibitor.keepDisplayOn(false);
    emit playingChanged(false);
}

void Alarm::checkSound() {
    m_playback.probe();
}

// ---- Typing text and settings

void Alarm::startFresh() {
    m_typingText = defaultTypingText();
    m_level = VolumeLevel();
}

SavedSettings Alarm::load() {
    const SavedSettings saved = m_settings.load();
    m_level = saved.volume;
    m_soundFile = saved.soundFile;
    m_typingText = saved.typingText;
    for (int i = 0; i < AlarmSchedule::SlotCount; ++i) {
        if (saved.times[i])
            setSlot(i, *saved.times[i]);
        else
            clearSlot(i);
    }
    return saved;
}

void Alarm::loadTypingText() {
    m_typingText = m_settings.loadTypingText();
}

void Alarm::save(const QPoint& position, bool typingMode) {
    SavedSettings s;
    s.position = position;
    s.volume = m_level;
    s.soundFile = m_soundFile;
    s.typingMode = typingMode;
    s.typingText = m_typingText;
    for (int i = 0; i < AlarmSchedule::SlotCount; ++i)
        s.times[i] = m_schedule.slot(i);
    m_settings.save(s);
}
