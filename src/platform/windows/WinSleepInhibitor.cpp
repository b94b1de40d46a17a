// SPDX-License-Identifier: MIT
#include "platform/SleepInhibitor.h"

#include "platform/windows/WinApi.h"

namespace {

// The execution state belongs to the thread that sets it: the main thread, which lives as long
// as the program.
class WinSleepInhibitor final : public SleepInhibitor {
public:
    ~WinSleepInhibitor() override { release(); }

    void hold(const QString&) override {
        if (!m_held)
            m_held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
    }

    void release() override {
        if (m_held)
            SetThreadExecutionState(ES_CONTINUOUS);
        m_held = false;
    }

private:
    bool m_held = false;
};

} // namespace

std::unique_ptr<SleepInhibitor> createSleepInhibitor() {
    return std::make_unique<WinSleepInhibitor>();
}
