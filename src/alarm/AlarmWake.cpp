// SPDX-License-Identifier: MIT
// The alarm and the computer's sleep: the wake-up set before each alarm, what follows a resume,
// alarms that sleep, a jumping clock or a closed program made miss, and what the status row
// says of them.
#include "alarm/Alarm.h"

#include "alarm/Clock.h"
#include "log/Logging.h"
#include "platform/SleepInhibitor.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

namespace {

// Woken this long before its minute, the sound system is back by the time the alarm begins.
constexpr qint64 WakeLeadSeconds = 60;
// Longer than any session takes from asking the program to end to ending it.
constexpr qint64 EndPendingSeconds = 60;

const char* reasonOf(MissedBecause because) {
    switch (because) {
    case MissedBecause::Sleep:
        return "the computer slept";
    case MissedBecause::ClockJump:
        return "the clock jumped";
    case MissedBecause::Closed:
        return "Orvane was closed";
    }
    return "";
}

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
    tickAt(m_clock.now(), passageTo(TickCause::Resume));
    checkSound();
    if (isArmed())
        m_sleepInhibitor.holdAgain();
}

void Alarm::reportMissed(const QList<QTime>& times, MissedBecause because) {
    for (const QTime& time : times)
        qCWarning(lcPower, "the alarm of %s did not ring: %s",
                  qPrintable(time.toString(QStringLiteral("hh:mm"))), reasonOf(because));
    m_missed = times;
    m_missedBecause = because;
    updateStatus();
    emit missedAlarms();
}

void Alarm::dismissMissed() {
    m_missed.clear();
    updateStatus();
}

void Alarm::recordEnd() {
    try {
        if (!isArmed()) {
            m_endRecord.remove();
            return;
        }
        ArmedEnd end{m_clock.now().toUTC(), {}};
        for (int i = 0; i < AlarmSchedule::SlotCount; ++i) {
            if (const auto time = m_schedule.slot(i))
                end.times.append(*time);
        }
        m_endRecord.write(end);
        m_endRecordedAt = end.at;
    } catch (const std::exception& e) {
        // The next start then names nothing, as after a crash.
        qCWarning(lcSettings, "%s", e.what());
    }
}

void Alarm::dropEndThatDidNotCome(const QDateTime& now) {
    // A session that asked the program to end may go on after all (a logout cancelled); a
    // record left standing would have a later crash name alarms this run watched for.
    if (!m_endRecordedAt || qAbs(m_endRecordedAt->secsTo(now)) < EndPendingSeconds)
        return;
    m_endRecordedAt.reset();
    m_endRecord.remove();
}

void Alarm::nameMissedWhileClosed() {
    const auto end = m_endRecord.take();
    if (!end)
        return;
    const QDateTime now = m_clock.now();
    // On this run's clock, whose wall-clock minutes are the ones a tick counts.
    QDateTime closed = now;
    closed.setMSecsSinceEpoch(end->at.toMSecsSinceEpoch());
    if (closed > now) {
        qCWarning(lcPower, "the last run ended at %s, after now: the clock went back",
                  qPrintable(end->at.toString(Qt::ISODate)));
        return;
    }
    // Nothing watched the clock meanwhile, as over a sleep: each minute that passed is missed.
    // The one that is now rings at start-up instead, and is no passed one.
    const QTime minute(now.time().hour(), now.time().minute());
    AlarmSchedule watched;
    for (int i = 0; i < std::min(int(end->times.size()), AlarmSchedule::SlotCount); ++i) {
        if (end->times[i] != minute)
            watched.set(i, end->times[i]);
    }
    watched.watchFrom(closed);
    const QList<QTime> missed = watched.takeDue(now, Passage::Slept).missed;
    if (!missed.isEmpty())
        reportMissed(missed, MissedBecause::Closed);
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
