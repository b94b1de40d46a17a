#pragma once

#include <QTime>

#include <array>
#include <optional>

// The three daily alarm times and the memory of the minute that has already rung.
class AlarmSchedule {
public:
    static constexpr int SlotCount = 3;

    std::optional<QTime> slot(int index) const { return m_slots.at(index); }
    // Only the hour and minute count.
    void set(int index, QTime time);
    void clear(int index);
    bool isEmpty() const;

    // True once for a minute that a slot holds: the first tick in it rings, later ticks in the
    // same minute do not, even when two slots hold it.
    bool takeDue(QTime now);
    // Minutes from `now` to the alarm the countdown shows; nothing when no slot is set.
    std::optional<int> minutesUntilNext(QTime now) const;

private:
    std::array<std::optional<QTime>, SlotCount> m_slots;
    std::optional<QTime> m_rung;
};
