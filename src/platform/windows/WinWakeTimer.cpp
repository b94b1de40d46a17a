// SPDX-License-Identifier: MIT
#include "log/Logging.h"
#include "platform/WakeStatusNotice.h"
#include "platform/WakeTimer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/windows/WinApi.h"

#include <powrprof.h>

namespace {

// The plan's sleep settings and their "Allow wake timers" (winnt.h's GUID_SLEEP_SUBGROUP and
// GUID_ALLOW_RTC_WAKE), written out so that nothing needs a GUID library to define them.
constexpr GUID SleepSubgroup = {
    0x238c9fa8, 0x0aad, 0x41ed, {0x83, 0xf4, 0x97, 0xbe, 0x24, 0x2c, 0x8f, 0x20}};
constexpr GUID AllowWakeTimers = {
    0xbd3b718a, 0x0680, 0x4d9d, {0x8a, 0xb2, 0xe1, 0xd2, 0xb4, 0xac, 0x80, 0x6d}};
// "Enable". 0 is "Disable"; 2, "Important wake timers only", keeps to the system's own timers.
constexpr DWORD WakeTimersEnabled = 1;

// ERROR_TIMER_RESUME_IGNORED, missing from mingw-w64's headers: the kernel's "set, but it cannot
// resume" passed on as it is, which Wine does. Windows documents ERROR_NOT_SUPPORTED instead.
constexpr DWORD TimerResumeIgnored = 722;

// From 1601-01-01, where FILETIME counts from, to 1970-01-01, both UTC.
constexpr LONGLONG FileTimeToUnixEpochMs = 11644473600000LL;

// In FILETIME's steps of 100 ns, and always positive: a negative due time would be taken as a
// delay from now.
LONGLONG dueTimeOf(const QDateTime& at) {
    constexpr LONGLONG Latest =
        std::numeric_limits<LONGLONG>::max() / 10000 - FileTimeToUnixEpochMs;
    const LONGLONG ms =
        std::clamp<LONGLONG>(at.toMSecsSinceEpoch(), 1 - FileTimeToUnixEpochMs, Latest);
    return (ms + FileTimeToUnixEpochMs) * 10000;
}

WakeStatus cannotWake(const char* reason) {
    return {false, QString::fromUtf8(reason)};
}

const char* const NoResume = "このコンピューターはスリープから起こせません";
const char* const PlanForbids = "電源プランで起床タイマーが無効になっています";

// The plan's setting for the power the computer runs on now: the one in force when it goes to
// sleep is what counts. A plan that cannot be read is taken to allow them.
bool planAllowsWakeTimers() {
    GUID* scheme = nullptr;
    DWORD error = PowerGetActiveScheme(nullptr, &scheme);
    DWORD value = WakeTimersEnabled;
    if (error == ERROR_SUCCESS) {
        SYSTEM_POWER_STATUS power{};
        const bool onBattery = GetSystemPowerStatus(&power) && power.ACLineStatus == 0;
        error =
            onBattery
                ? PowerReadDCValueIndex(nullptr, scheme, &SleepSubgroup, &AllowWakeTimers, &value)
                : PowerReadACValueIndex(nullptr, scheme, &SleepSubgroup, &AllowWakeTimers, &value);
        LocalFree(scheme);
    }
    if (error != ERROR_SUCCESS) {
        qCWarning(lcPower) << "the power plan's wake timer setting cannot be read, error" << error;
        return true;
    }
    return value == WakeTimersEnabled;
}

// A waitable timer set to resume the system: Windows programs the machine's alarm for it as it
// goes to sleep. Nobody waits on the timer; its due time is all that matters.
class WinWakeTimer final : public WakeTimer {
public:
    ~WinWakeTimer() override { cancel(); }

    void wakeAt(const QDateTime& at) override {
        if (!at.isValid()) {
            cancel();
            return;
        }
        if (!m_timer)
            m_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_MODIFY_STATE | SYNCHRONIZE);
        if (!m_timer) {
            qCWarning(lcPower) << "no waitable timer, error" << GetLastError();
            m_notice.report(cannotWake(NoResume));
            return;
        }
        LARGE_INTEGER due;
        due.QuadPart = dueTimeOf(at);
        SetLastError(ERROR_SUCCESS);
        if (!SetWaitableTimer(m_timer, &due, 0, nullptr, nullptr, TRUE)) {
            qCWarning(lcPower) << "the wake-up cannot be set, error" << GetLastError();
            m_notice.report(cannotWake(NoResume));
            return;
        }
        // Set, but the hardware or the system cannot resume for it.
        const DWORD setError = GetLastError();
        if (setError == ERROR_NOT_SUPPORTED || setError == TimerResumeIgnored) {
            m_notice.report(cannotWake(NoResume));
            return;
        }
        m_notice.report(planAllowsWakeTimers() ? WakeStatus{} : cannotWake(PlanForbids));
    }

    void cancel() override {
        if (!m_timer)
            return;
        CancelWaitableTimer(m_timer);
        CloseHandle(m_timer);
        m_timer = nullptr;
    }

    void setListener(Listener listener) override { m_notice.setListener(std::move(listener)); }

private:
    HANDLE m_timer = nullptr;
    WakeStatusNotice m_notice;
};

} // namespace

std::unique_ptr<WakeTimer> createWakeTimer() {
    return std::make_unique<WinWakeTimer>();
}
