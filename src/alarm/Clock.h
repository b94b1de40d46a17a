// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>

// Local wall-clock time; tests replace it with one they move by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};
