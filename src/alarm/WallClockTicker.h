// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

class Clock;

// Ticks just past every ten-second mark of the wall clock, so that an alarm starts right after
// its minute begins and a clock that jumps is followed at the next tick.
class WallClockTicker : public QObject {
    Q_OBJECT

public:
    explicit WallClockTicker(Clock& clock, QObject* parent = nullptr);

    // Starting a running ticker leaves its ticks where they are.
    void start();
    bool isActive() const { return m_timer.isActive(); }

    // Milliseconds from `now` to the tick after the next ten-second mark.
    static int msecsToNextTick(qint64 nowMs, bool justTicked);

signals:
    // `now` is the wall clock's reading at the tick: nobody needs to read it again.
    void ticked(const QDateTime& now);

private:
    void schedule(qint64 nowMs, bool justTicked);
    void learnLateness(qint64 nowMs);

    Clock& m_clock;
    QTimer m_timer;
    qint64 m_delayMs = 0;   // the wait last asked for
    qint64 m_aimMs = 0;     // when it should end, on the wall clock
    double m_lateShare;     // how late long waits end, as a share of their length
    double m_waitShare = 0; // the share the wait last asked for was made short by
};
