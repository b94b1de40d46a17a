// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QTime>

#include <array>
#include <optional>
#include <set>

// How the clock came to a tick since the one before.
enum class Passage {
    // Not by the armed timer's ticks (start-up, a confirmed time): a minute passed meanwhile was
    // never being watched for.
    Unwatched,
    // The armed timer ticked on: a minute the clock jumped over still rings, when recent.
    Ticking,
    // The computer slept: a minute passed meanwhile is missed.
    Slept,
};

// Why a set time passed without its alarm.
enum class MissedBecause { Sleep, ClockJump, Closed };

// What a tick finds.
struct DueAlarms {
    bool rings = false;
    QList<QTime> missed; // set times passed over too late to ring, earliest first
};

// The wall clock's reading in whole minutes, whatever the offset from UTC: a minute of summer
// time's repeated hour is the same minute both times.
qint64 wallMinuteOf(const QDateTime& time);

// The three daily alarm times and the memory of the minute that has already rung.
class AlarmSchedule {
public:
    static constexpr int SlotCount = 3;

    std::optional<QTime> slot(int index) const { return m_slots.at(index); }
    // Only the hour and minute count.
    void set(int index, QTime time);
    void clear(int index);
    bool isEmpty() const;
    // Whether a slot holds the minute of `time`: the minute whose first tick rings.
    bool holds(QTime time) const;

    // Whether the alarm rings at this tick: at the first tick in a minute that a slot holds, or,
    // ticking on, at the first tick after a slot's minute that the clock skipped (jumped
    // forward, paused, summer time) when that minute began at most ten minutes ago. A minute
    // of the wall clock rings once, even when two slots hold it or the clock goes back into
    // it. Slots the clock passed over longer ago, or while the computer slept, are missed.
    DueAlarms takeDue(const QDateTime& now, Passage passage);
    // The armed timer's ticks begin at `now`: a minute before it is no alarm's.
    void watchFrom(const QDateTime& now) { m_lastTick = now; }
    // The instant after `now` at which the tick rings next, on the clock of `now`; nothing when
    // no slot is set. A time that summer time skips rings as the skip ends; one in the hour that
    // repeats rings at its first pass, or at the second when the first passed unrung.
    std::optional<QDateTime> nextAlarm(const QDateTime& now) const;
    // Minutes from `now` to the alarm the countdown shows; nothing when no slot is set.
    // A fixed case analysis over the set slots' differences d (slot minus now, in minutes, in
    // slot order), which the countdown has always shown and which must not be "simplified":
    //   one slot:    d1.
    //   two slots:   the same signs (both < 0, or both >= 0): the smaller; mixed: the LARGER,
    //                which is the one ahead today (a passed slot's d is negative).
    //   three slots: the same signs: the smallest; mixed: the smallest d strictly > 0, and 0
    //                when none is. So here alone a slot at the current minute (d = 0) is
    //                passed over for a later one of today, while with one or two slots it
    //                counts as 00:00.
    // A negative result has passed today and comes tomorrow: plus a day.
    std::optional<int> minutesUntilNext(QTime now) const;

private:
    std::array<std::optional<QTime>, SlotCount> m_slots;
    QDateTime m_lastTick;
    std::set<qint64> m_rung; // wall-clock minutes, numbered from the Julian day on
};
