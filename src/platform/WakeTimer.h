// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

// Whether the computer can be woken from sleep for an alarm, and if not, why.
struct WakeStatus {
    bool canWake = true;
    QString reason; // for the person, Japanese; empty when it can wake
};

// Wakes a sleeping computer at a given time, where the system allows: a wake-up set before an
// alarm lets it ring although the lid was closed. One wake-up is pending at a time.
class WakeTimer {
public:
    using Listener = std::function<void(const WakeStatus&)>;

    virtual ~WakeTimer() = default;
    // Replaces the pending wake-up. `at` is any valid time; backends use it as UTC.
    virtual void wakeAt(const QDateTime& at) = 0;
    // No wake-up pending; nothing is held open for one.
    virtual void cancel() = 0;
    // Called on the owner's thread once it is known whether a wake-up could be set, and again
    // whenever that changes.
    virtual void setListener(Listener listener) = 0;
};

// The platform's wake timer, chosen by CMake.
std::unique_ptr<WakeTimer> createWakeTimer();
