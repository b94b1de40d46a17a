// SPDX-License-Identifier: MIT
#include "alarm/AlarmSchedule.h"

#include <QList>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int MinutesPerDay = 24 * 60;

QTime minuteOf(QTime time) {
    return QTime(time.hour(), time.minute());
}

int minuteOfDay(QTime time) {
    return time.hour() * 60 + time.minute();
}

// A skipped minute rings late for this long; after that the person is most likely up already.
constexpr qint64 LateRingSeconds = 10 * 60;
constexpr qint64 RungMemoryMinutes = 2 * MinutesPerDay;

qint64 wallMinute(QDate day, QTime time) {
    return day.toJulianDay() * MinutesPerDay + minuteOfDay(time);
}

qint64 wallSeconds(const QDateTime& t) {
    return t.date().toJulianDay() * MinutesPerDay * 60 + t.time().msecsSinceStartOfDay() / 1000;
}

// The same instant on the clock of `like` (its zone, or the computer's).
QDateTime onClockOf(const QDateTime& like, qint64 secsSinceEpoch) {
    QDateTime t = like;
    t.setSecsSinceEpoch(secsSinceEpoch);
    return t;
}

// What the wall clock reads, counted like seconds since the epoch.
qint64 readingOf(const QDateTime& t) {
    return t.toSecsSinceEpoch() + t.offsetFromUtc();
}

struct DayOffsets {
    int before;
    int after;
};

// No zone changes its offset twice within a day.
DayOffsets offsetsAround(const QDateTime& like, QDate day) {
    const qint64 noon = QDateTime(day, QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    constexpr qint64 Day = MinutesPerDay * 60;
    return {onClockOf(like, noon - Day).offsetFromUtc(),
            onClockOf(like, noon + Day).offsetFromUtc()};
}

// The instants at which the tick finds `time` on `day` on the clock of `like`, earliest first.
// The hour that repeats reads it twice. Qt finds no instant for a time that summer time skips
// (Qt 6.4 makes it invalid); the tick rings it as the skip ends, so that is its instant.
QList<QDateTime> instantsOf(const QDateTime& like, QDate day, QTime time, DayOffsets offsets) {
    const qint64 wall = readingOf(QDateTime(day, time, Qt::UTC));
    QList<QDateTime> instants;
    for (int offset : {offsets.before, offsets.after}) {
        const QDateTime at = onClockOf(like, wall - offset);
        if (readingOf(at) == wall && !instants.contains(at))
            instants.append(at);
    }
    if (!instants.isEmpty() || offsets.before >= offsets.after)
        return instants;
    // The skip lies between: the clock reads before `time` at `early`, after it at `late`.
    qint64 early = wall - offsets.after;
    qint64 late = wall - offsets.before;
    while (late - early > 1) {
        const qint64 mid = early + (late - early) / 2;
        (readingOf(onClockOf(like, mid)) >= wall ? late : early) = mid;
    }
    return {onClockOf(like, late)};
}

} // namespace

qint64 wallMinuteOf(const QDateTime& time) {
    return wallMinute(time.date(), time.time());
}

void AlarmSchedule::set(int index, QTime time) {
    m_slots.at(index) = minuteOf(time);
}

void AlarmSchedule::clear(int index) {
    m_slots.at(index).reset();
}

bool AlarmSchedule::holds(QTime time) const {
    const QTime minute = minuteOf(time);
    return std::any_of(m_slots.cbegin(), m_slots.cend(),
                       [&](const auto& s) { return s == minute; });
}

bool AlarmSchedule::isEmpty() const {
    return std::none_of(m_slots.cbegin(), m_slots.cend(), [](const auto& s) { return s; });
}

DueAlarms AlarmSchedule::takeDue(const QDateTime& now, Passage passage) {
    const QDateTime last = std::exchange(m_lastTick, now);
    std::vector<qint64> due;
    std::map<qint64, QTime> missed;
    const qint64 nowMinute = wallMinuteOf(now);
    if (holds(now.time())) {
        due.push_back(nowMinute);
    } else if (passage != Passage::Unwatched && last.isValid() &&
               wallSeconds(now) > wallSeconds(last)) {
        // Minutes the wall clock passed over between the ticks. Their age is real time: a change
        // of the offset from UTC (summer time) is not time that passed.
        const qint64 offsetChange = now.offsetFromUtc() - last.offsetFromUtc();
        // Two days hold every slot once: older days add nothing.
        for (QDate day = std::max(last.date(), now.date().addDays(-1)); day <= now.date();
             day = day.addDays(1)) {
            for (const auto& s : m_slots) {
                if (!s)
                    continue;
                const qint64 at = wallMinute(day, *s);
                if (at * 60 <= wallSeconds(last) || at > nowMinute || m_rung.count(at))
                    continue;
                const qint64 age = wallSeconds(now) - at * 60 - offsetChange;
                if (passage == Passage::Ticking && age <= LateRingSeconds)
                    due.push_back(at);
                else
                    missed.emplace(at, *s);
            }
        }
    }
    // Forgotten once no clock could go back to them.
    m_rung.erase(m_rung.begin(), m_rung.lower_bound(nowMinute - RungMemoryMinutes));
    DueAlarms result;
    for (qint64 at : due)
        result.rings = m_rung.insert(at).second || result.rings;
    for (const auto& [at, time] : missed) {
        if (!result.missed.contains(time))
            result.missed.append(time);
    }
    return result;
}

std::optional<QDateTime> AlarmSchedule::nextAlarm(const QDateTime& now) const {
    std::optional<QDateTime> next;
    // A minute the tick remembers as rung stays quiet, even when the clock comes to it again.
    for (int days = 0; days <= 2 && !next; ++days) {
        const QDate day = now.date().addDays(days);
        const DayOffsets offsets = offsetsAround(now, day);
        for (const auto& s : m_slots) {
            if (!s || m_rung.count(wallMinute(day, *s)))
                continue;
            for (const QDateTime& at : instantsOf(now, day, *s, offsets)) {
                if (at > now && (!next || at < *next))
                    next = at;
            }
        }
    }
    return next;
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
