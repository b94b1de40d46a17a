// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/Clock.h"

class SystemClock : public Clock {
public:
    QDateTime now() const override;
};
