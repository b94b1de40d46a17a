// SPDX-License-Identifier: MIT
#include "platform/SleepInhibitor.h"

#include "platform/windows/WinApi.h"

namespace {

// The execution state belongs to the thread that sets it: the main thread, which lives as long
// as the program. Each change sets the whole state the hold and the display want together.
class WinSleepInhibitor final : public SleepInhibitor {
public:
    ~WinSleepInhibitor() override {
        if (m_held || m_displayOn)
            SetThreadExecutionState(ES_CONTINUOUS);
    }

    void hold(const QString&) override {
        if (m_held)
            return;
        m_held = true;
        apply();
    }

    void release() override {
        if (!m_held)
            return;
        m_held = false;
        apply();
    }

    // The state survives a sleep; setting it again costs nothing and mends it if it did not.
    void holdAgain() override {
        if (m_held || m_displayOn)
            apply();
    }

    void keepDisplayOn(bool on) override {
        if (m_displayOn == on)
            return;
        m_displayOn = on;
        apply();
    }

private:
    void apply() {
        EXECUTION_STATE state = ES_CONTINUOUS;
        if (m_held || m_displayOn)
            state |= ES_SYSTEM_REQUIRED;
        if (m_displayOn)
            state |= ES_DISPLAY_REQUIRED;
        SetThreadExecutionState(state);
    }

    bool m_held = false;
    bool m_displayOn = false;
};

} // namespace

std::unique_ptr<SleepInhibitor> createSleepInhibitor() {
    return std::make_unique<WinSleepInhibitor>();
}
