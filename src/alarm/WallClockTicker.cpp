// SPDX-License-Identifier: MIT
#include "alarm/WallClockTicker.h"

#include "alarm/Clock.h"

#include <algorithm>

namespace {

constexpr qint64 TickPeriodMs = 10000;
// Just past the mark: an alarm starts as its minute begins. A timer that fires early is
// aimed again, so the tick never reads the minute before.
constexpr qint64 PastMarkMs = 2;
// A timer that fires this much early must not tick twice for one mark.
constexpr qint64 EarlyFireMs = 1000;

// A long wait ends late by a share of its length: the kernel lets a poll() timeout slip by up
// to 0.1 %, 10 ms on ten seconds, more for a process of lower priority, and on a busy machine
// it may end anywhere in that slip. Only the tick after a minute begins can ring, so only its
// wait is asked short by the share the last one ended late: it may then end before the mark
// and wait again, once a minute at most. The others wait the whole way and end a little late
// at worst, never early, so that each wakes the program once.
constexpr qint64 LongWaitMs = 1000;
constexpr qint64 MinuteMs = 60000;
constexpr double UsualLateShare = 0.001;
constexpr double MostLateShare = 0.01;
// Lateness beyond this is a clock that jumped, which says nothing of the timer.
constexpr qint64 MostLateMs = 200;

// Milliseconds from `now` to the next ten-second mark.
qint64 msecsToMark(const QDateTime& now) {
    return TickPeriodMs - (now.toMSecsSinceEpoch() % TickPeriodMs + TickPeriodMs) % TickPeriodMs;
}

} // namespace

WallClockTicker::WallClockTicker(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_lateShare(UsualLateShare) {
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const QDateTime now = m_clock.now();
        learnLateness(now);
        // Before the mark: a long wait ended short of it, or the timers' clock and the wall's
        // drifted apart. Wait on for it.
        if (msecsToMark(now) <= EarlyFireMs) {
            schedule(false);
            return;
        }
        schedule(true);
        emit ticked(now);
    });
}

void WallClockTicker::start() {
    if (!m_timer.isActive())
        schedule(false);
}

int WallClockTicker::msecsToNextTick(const QDateTime& now, bool justTicked) {
    const qint64 phase =
        ((now.toMSecsSinceEpoch() - PastMarkMs) % TickPeriodMs + TickPeriodMs) % TickPeriodMs;
    qint64 delay = TickPeriodMs - phase;
    if (justTicked && delay < EarlyFireMs)
        delay += TickPeriodMs;
    return static_cast<int>(delay);
}

void WallClockTicker::schedule(bool justTicked) {
    const QDateTime now = m_clock.now();
    m_delayMs = msecsToNextTick(now, justTicked);
    m_aimMs = now.toMSecsSinceEpoch() + m_delayMs;
    const bool mayRing = ((m_aimMs - PastMarkMs) % MinuteMs + MinuteMs) % MinuteMs == 0;
    m_waitShare = mayRing && m_delayMs > LongWaitMs ? m_lateShare : 0.0;
    m_timer.start(static_cast<int>(static_cast<double>(m_delayMs) / (1 + m_waitShare)));
}

void WallClockTicker::learnLateness(const QDateTime& now) {
    const qint64 late = now.toMSecsSinceEpoch() - m_aimMs;
    if (m_delayMs <= LongWaitMs || late < -MostLateMs || late > MostLateMs)
        return;
    // The wait was the delay over (1 + share); it took the delay times (1 + late / delay).
    m_lateShare = std::clamp((1 + m_waitShare) * (1 + static_cast<double>(late) / m_delayMs) - 1,
                             0.0, MostLateShare);
}
