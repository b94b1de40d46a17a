// SPDX-License-Identifier: MIT
// TEMPORARY: stands in for the platform's wake timer and power events until their backends
// are merged; delete this file and its line in CMakeLists.txt then. Nothing wakes the
// computer, no sleep is heard of, and no status is reported.
#include "platform/PowerEvents.h"
#include "platform/WakeTimer.h"

namespace {

class NoWakeTimer : public WakeTimer {
public:
    void wakeAt(const QDateTime&) override {}
    void cancel() override {}
    void setListener(Listener) override {}
};

class NoPowerEvents : public PowerEvents {
public:
    void setListener(Listener) override {}
};

} // namespace

std::unique_ptr<WakeTimer> createWakeTimer() {
    return std::make_unique<NoWakeTimer>();
}

std::unique_ptr<PowerEvents> createPowerEvents() {
    return std::make_unique<NoPowerEvents>();
}
