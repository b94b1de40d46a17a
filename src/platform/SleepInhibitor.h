// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

// Keeps the computer from falling asleep by itself (after some idle minutes) while an alarm is
// armed. A suspend the person asks for (the menu, the lid) is never blocked.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Does nothing while held; a system without the service logs one warning and runs as before.
    virtual void hold(const QString& reason) = 0;
    virtual void release() = 0;
    // After a resume: takes the hold again where it was lost (a service restarted meanwhile).
    virtual void holdAgain() {}
    // While an alarm rings after a wake-up: keeps the system and the display on, so that the
    // person sees what to type. Off again with false.
    virtual void keepDisplayOn(bool on) { (void)on; }
};

// The platform's inhibitor, chosen by CMake.
std::unique_ptr<SleepInhibitor> createSleepInhibitor();
