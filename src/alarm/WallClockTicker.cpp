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

// Milliseconds from `nowMs` to the next ten-second mark.
qint64 msecsToMark(qint64 nowMs) {
    return TickPeriodMs - (nowMs % TickPeriodMs + TickPeriodMs) % TickPeriodMs;
}

} // namespace

WallClockTicker::WallClockTicker(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_lateShare(UsualLateShare) {
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Read once, and worked out in UTC milliseconds: each local time worked out costs a
        // look at the zone's file.
        const QDateTime now = m_clock.now();
        const qint64 nowMs = now.toMSecsSinceEpoch();
        learnLateness(nowMs);
        // Before the mark: a long wait ended short of it, or the timers' clock and the wall's
        // drifted apart. Wait on for it.
        if (msecsToMark(nowMs) <= EarlyFireMs) {
            schedule(nowMs, false);
            return;
        }
        schedule(nowMs, true);
        emit ticked(now);
    });
}

void WallClockTicker::start() {
    if (!m_timer.isActive())
        schedule(m_clock.now().toMSecsSinceEpoch(), false);
}

int WallClockTicker::msecsToNextTick(qint64 nowMs, bool justTicked) {
    const qint64 phase = ((nowMs - PastMarkMs) % TickPeriodMs + TickPeriodMs) % TickPeriodMs;
    qint64 delay = TickPeriodMs - phase;
    if (justTicked && delay < EarlyFireMs)
        delay += TickPeriodMs;
    return static_cast<int>(delay);
}

void WallClockTicker::schedule(qint64 nowMs, bool justTicked) {
    m_delayMs = msecsToNextTick(nowMs, justTicked);
    m_aimMs = nowMs + m_delayMs;
    const bool mayRing = ((m_aimMs - PastMarkMs) % MinuteMs + MinuteMs) % MinuteMs == 0;
    m_waitShare = mayRing && m_delayMs > LongWaitMs ? m_lateShare : 0.0;
    m_timer.start(static_cast<int>(static_cast<double>(m_delayMs) / (1 + m_waitShare)));
}

void WallClockTicker::learnLateness(qint64 nowMs) {
    const qint64 late = nowMs - m_aimMs;
    if (m_delayMs <= LongWaitMs || late < -MostLateMs || late > MostLateMs)
        return;
    // The wait was the delay over (1 + share); it took the delay times (1 + late / delay).
    m_lateShare = std::clamp((1 + m_waitShare) * (1 + static_cast<double>(late) / m_delayMs) - 1,
                             0.0, MostLateShare);
}
