// SPDX-License-Identifier: MIT
#include "log/Logging.h"
#include "platform/SleepInhibitor.h"

#include <string>

#include "platform/windows/WinApi.h"

namespace {

// The Windows calls the hold makes, so that a test can stand in for Windows.
struct PowerRequestCalls {
    HANDLE(WINAPI* create)(PREASON_CONTEXT);
    BOOL(WINAPI* set)(HANDLE, POWER_REQUEST_TYPE);
    BOOL(WINAPI* clear)(HANDLE, POWER_REQUEST_TYPE);
    BOOL(WINAPI* close)(HANDLE);
    EXECUTION_STATE(WINAPI* setExecutionState)(EXECUTION_STATE);
};

const PowerRequestCalls WindowsCalls{&PowerCreateRequest, &PowerSetRequest, &PowerClearRequest,
                                     &CloseHandle, &SetThreadExecutionState};

// A power request holds off idle sleep under a reason that `powercfg /requests` shows; the
// execution state does the same without one, so it is only the fallback for what no request
// could hold: holding both would ask twice for one thing. Neither stops a sleep the person
// starts. A display request needs a system request beside it, as Microsoft's PowerSetRequest
// page says, or the system may still sleep with the display on.
class WinSleepInhibitor final : public SleepInhibitor {
public:
    explicit WinSleepInhibitor(const PowerRequestCalls& calls = WindowsCalls) : m_calls(calls) {}

    ~WinSleepInhibitor() override {
        m_held = false;
        m_displayOn = false;
        apply();
    }

    void hold(const QString& reason) override {
        if (m_held)
            return;
        m_held = true;
        m_reason = reason.toStdWString();
        apply();
    }

    void release() override {
        if (!m_held)
            return;
        m_held = false;
        apply();
    }

    // Windows ends power requests at a sleep the person starts, and on battery in Modern
    // Standby once the sleep timeout is five minutes past: a new request holds for certain.
    // The execution state survives a sleep; setting it again mends it if it did not.
    void holdAgain() override {
        if (!m_held && !m_displayOn)
            return;
        closeRequest();
        if (m_executionState != ES_CONTINUOUS)
            m_executionState = 0;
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
        const bool system = m_held || m_displayOn;
        if (!system) {
            closeRequest();
        } else {
            if (!m_request)
                openRequest();
            request(PowerRequestSystemRequired, m_systemSet, true);
            request(PowerRequestDisplayRequired, m_displaySet, m_displayOn);
        }
        EXECUTION_STATE state = ES_CONTINUOUS;
        const bool displayLeft = m_displayOn && !m_displaySet;
        if ((system && !m_systemSet) || displayLeft)
            state |= ES_SYSTEM_REQUIRED;
        if (displayLeft)
            state |= ES_DISPLAY_REQUIRED;
        if (state == m_executionState)
            return;
        // The state belongs to the calling thread: the main thread, which lives as long as the
        // program.
        m_calls.setExecutionState(state);
        m_executionState = state;
    }

    void openRequest() {
        REASON_CONTEXT context{};
        context.Version = POWER_REQUEST_CONTEXT_VERSION;
        context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
        context.Reason.SimpleReasonString = m_reason.data();
        const HANDLE request = m_calls.create(&context);
        if (request == INVALID_HANDLE_VALUE) {
            qCWarning(lcPower) << "no power request, error" << GetLastError()
                               << "; holding off sleep through the execution state";
            return;
        }
        m_request = request;
    }

    void request(POWER_REQUEST_TYPE type, bool& set, bool wanted) {
        if (wanted && !set && m_request) {
            set = m_calls.set(m_request, type);
            if (!set)
                qCWarning(lcPower) << "the power request is refused, error" << GetLastError();
        } else if (!wanted && set) {
            m_calls.clear(m_request, type);
            set = false;
        }
    }

    void closeRequest() {
        if (!m_request)
            return;
        request(PowerRequestDisplayRequired, m_displaySet, false);
        request(PowerRequestSystemRequired, m_systemSet, false);
        m_calls.close(m_request);
        m_request = nullptr;
    }

    const PowerRequestCalls& m_calls;
    std::wstring m_reason = L"Orvane";
    bool m_held = false;
    bool m_displayOn = false;
    HANDLE m_request = nullptr;
    bool m_systemSet = false;
    bool m_displaySet = false;
    EXECUTION_STATE m_executionState = ES_CONTINUOUS;
};

} // namespace

std::unique_ptr<SleepInhibitor> createSleepInhibitor() {
    return std::make_unique<WinSleepInhibitor>();
}
