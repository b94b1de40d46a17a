// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QTime>

#include <array>
#include <optional>
#include <set>

// The three daily alarm times and the memory of the minute that has already rung.
class AlarmSchedule {
public:
    static constexpr int SlotCount = 3;

    std::optional<QTime> slot(int index) const { return m_slots.at(index); }
    // Only the hour and minute count.
    void set(int index, QTime time);
    void clear(int index);
    bool isEmpty() const;

    // True when the alarm rings at this tick: the first tick in a minute that a slot holds, or
    // the first tick after a slot's minute that the clock skipped (jumped forward, paused,
    // summer time) when that minute began at most ten minutes ago. A minute of the wall clock
    // rings once, even when two slots hold it or the clock goes back into it.
    bool takeDue(const QDateTime& now);
    // Minutes from `now` to the alarm the countdown shows; nothing when no slot is set.
    std::optional<int> minutesUntilNext(QTime now) const;

private:
    std::array<std::optional<QTime>, SlotCount> m_slots;
    QDateTime m_lastTick;
    std::set<qint64> m_rung; // wall-clock minutes, numbered from the Julian day on
};
