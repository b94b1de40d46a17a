#include "alarm/AlarmSchedule.h"

#include <QList>

#include <algorithm>

namespace {

constexpr int MinutesPerDay = 24 * 60;

QTime minuteOf(QTime time) {
    return QTime(time.hour(), time.minute());
}

int minuteOfDay(QTime time) {
    return time.hour() * 60 + time.minute();
}

} // namespace

void AlarmSchedule::set(int index, QTime time) {
    m_slots.at(index) = minuteOf(time);
}

void AlarmSchedule::clear(int index) {
    m_slots.at(index).reset();
}

bool AlarmSchedule::isEmpty() const {
    return std::none_of(m_slots.cbegin(), m_slots.cend(), [](const auto& s) { return s; });
}

bool AlarmSchedule::takeDue(QTime now) {
    const QTime minute = minuteOf(now);
    const bool held =
        std::any_of(m_slots.cbegin(), m_slots.cend(), [&](const auto& s) { return s == minute; });
    if (!held) {
        m_rung.reset();
        return false;
    }
    if (m_rung == minute)
        return false;
    m_rung = minute;
    return true;
}

std::optional<int> AlarmSchedule::minutesUntilNext(QTime now) const {
    QList<int> d;
    for (const auto& s : m_slots) {
        if (s)
            d.append(minuteOfDay(*s) - minuteOfDay(now));
    }
    if (d.isEmpty())
        return std::nullopt;
    const bool allNegative = std::all_of(d.cbegin(), d.cend(), [](int x) { return x < 0; });
    const bool noneNegative = std::all_of(d.cbegin(), d.cend(), [](int x) { return x >= 0; });
    int r = 0;
    if (d.size() == 1) {
        r = d[0];
    } else if (d.size() == 2) {
        r = allNegative || noneNegative ? std::min(d[0], d[1]) : std::max(d[0], d[1]);
    } else if (allNegative || noneNegative) {
        r = *std::min_element(d.cbegin(), d.cend());
    } else {
        // Mixed signs: the nearest slot still strictly ahead today.
        QList<int> ahead;
        std::copy_if(d.cbegin(), d.cend(), std::back_inserter(ahead), [](int x) { return x > 0; });
        if (!ahead.isEmpty())
            r = *std::min_element(ahead.cbegin(), ahead.cend());
    }
    if (r < 0)
        r += MinutesPerDay;
    return r;
}
