// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>

// The system going to sleep and waking again.
enum class PowerEvent {
    Sleeping, // about to sleep, where the system says so beforehand
    Resumed,  // awake again
};

// Tells its owner when the computer sleeps and wakes, so that a wake-up is followed at once
// instead of at the next tick of the clock.
class PowerEvents {
public:
    using Listener = std::function<void(PowerEvent)>;

    virtual ~PowerEvents() = default;
    // Called on the owner's thread.
    virtual void setListener(Listener listener) = 0;
};

// The platform's source of power events, chosen by CMake.
std::unique_ptr<PowerEvents> createPowerEvents();
