/*
 * Declares the Clock that answers with the system's time.
 */
#pragma once

#include "Clock.h"

class SystemClock : public Clock {
public:
    QDateTime now() const override;
};
