// SPDX-License-Identifier: MIT
// The alarm and the computer's sleep: the wake-up set before each alarm, what follows a resume,
// alarms that sleep or a jumping clock made miss, and what the status row says of them.
#include "alarm/Alarm.h"

#include "alarm/Clock.h"
#include "log/Logging.h"
#include "platform/SleepInhibitor.h"

#include <QLoggingCategory>

namespace {

// Woken this long before its minute, the sound system is back by the time the alarm begins.
constexpr qint64 WakeLeadSeconds = 60;

} // namespace

void Alarm::onPowerEvent(PowerEvent event) {
    if (event == PowerEvent::Sleeping) {
        qCInfo(lcPower, "the computer goes to sleep");
        if (isArmed())
            m_slept = true;
        return;
    }
    qCInfo(lcPower, "the computer is awake again");
    // What passed while it slept is settled now, not at the next mark. Sound servers restart on
    // resume, and a hold on sleep may have been lost with its service.
    m_slept = false;
    tickAt(m_clock.now(), isArmed() ? Passage::Slept : Passage::Unwatched);
    checkSound();
    if (isArmed())
        m_sleepInhibitor.holdAgain();
}

void Alarm::reportMissed(const QList<QTime>& times, MissedBecause because) {
    for (const QTime& time : times)
        qCWarning(lcPower, "the alarm of %s did not ring: %s",
                  qPrintable(time.toString(QStringLiteral("hh:mm"))),
                  because == MissedBecause::Sleep ? "the computer slept" : "the clock jumped");
    m_missed = times;
    m_missedBecause = because;
    updateStatus();
    emit missedAlarms();
}

void Alarm::dismissMissed() {
    m_missed.clear();
    updateStatus();
}

void Alarm::updateWake(const QDateTime& now) {
    std::optional<QDateTime> wake;
    if (const auto next = isArmed() ? m_schedule.nextAlarm(now) : std::nullopt) {
        // Within the lead already: at the minute itself, which a suspend may still come before.
        const QDateTime early = next->addSecs(-WakeLeadSeconds);
        wake = (early > now ? early : *next).toUTC();
    }
    if (wake == m_wakeAt)
        return;
    m_wakeAt = wake;
    if (wake) {
        qCDebug(lcPower, "wake-up at %s", qPrintable(wake->toString(Qt::ISODate)));
        m_wakeTimer.wakeAt(*wake);
    } else {
        m_wakeTimer.cancel();
    }
}

void Alarm::onWakeStatus(const WakeStatus& status) {
    if (!status.canWake)
        qCWarning(lcPower, "cannot wake the computer: %s", qPrintable(status.reason));
    m_wakeStatus = status;
    // A person who armed before the system said is told once it has.
    if (std::exchange(m_wakeAnswerAwaited, false) && !status.canWake)
        emit cannotWakeOnArming(status);
    updateStatus();
}

void Alarm::updateStatus() {
    AlarmStatus status;
    if (!m_missed.isEmpty()) {
        status.kind = AlarmStatus::Kind::Missed;
        status.missed = m_missed;
        status.because = m_missedBecause;
    } else if (soundState() != SoundState::Ready) {
        status.kind = AlarmStatus::Kind::NoSound;
        status.sound = soundState();
        if (status.sound == SoundState::NoModule)
            status.reason = soundProblem();
    } else if (m_playback.refusal() != VolumeRefusal::None) {
        status.kind = AlarmStatus::Kind::NoVolume;
        status.refusal = m_playback.refusal();
    } else if (isArmed() && m_wakeStatus && !m_wakeStatus->canWake) {
        status.kind = AlarmStatus::Kind::CannotWake;
        status.reason = m_wakeStatus->reason;
    }
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}
