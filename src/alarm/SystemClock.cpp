// SPDX-License-Identifier: MIT
#include "alarm/SystemClock.h"

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}
