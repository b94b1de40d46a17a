// SPDX-License-Identifier: MIT
#include "alarm/WallClockTicker.h"

#include "alarm/Clock.h"

namespace {

constexpr qint64 TickPeriodMs = 10000;
// Just past the mark: an alarm starts as its minute begins. A timer that fires early is
// aimed again, so the tick never reads the minute before.
constexpr qint64 PastMarkMs = 2;
// A timer that fires this much early must not tick twice for one mark.
constexpr qint64 EarlyFireMs = 1000;

// The kernel lets a long wait end up to 0.1 % late: 10 ms on a ten-second one. So a long wait
// is cut short by more than that, and a short one, which ends on time, finishes it.
constexpr qint64 LongWaitMs = 1000;
int shortened(qint64 delay) {
    return static_cast<int>(delay > LongWaitMs ? delay - delay / 500 - 5 : delay);
}

// Milliseconds from `now` to the next ten-second mark.
qint64 msecsToMark(const QDateTime& now) {
    return TickPeriodMs - (now.toMSecsSinceEpoch() % TickPeriodMs + TickPeriodMs) % TickPeriodMs;
}

} // namespace

WallClockTicker::WallClockTicker(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {
    m_timer.setObjectName(QStringLiteral("Timer1"));
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Before the mark: a long wait ended short of it, or the timers' clock and the wall's
        // drifted apart. Wait on for it.
        if (msecsToMark(m_clock.now()) <= EarlyFireMs) {
            schedule(false);
            return;
        }
        schedule(true);
        emit ticked();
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
    m_timer.start(shortened(msecsToNextTick(m_clock.now(), justTicked)));
}
