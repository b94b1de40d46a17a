// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/Clock.h"

class FakeClock : public Clock {
public:
    QDateTime time = QDateTime(QDate(2026, 12, 15), QTime(12, 0));
    QDateTime now() const override { return time; }
    void set(int h, int m, int s = 0) { time.setTime(QTime(h, m, s)); }
    void advance(int seconds) { time = time.addSecs(seconds); }
};
