// SPDX-License-Identifier: MIT
#include "log/Logging.h"
#include "platform/PowerEvents.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/windows/WinApi.h"

#include <powrprof.h>

namespace {

// winnt.h's GUID_CONSOLE_DISPLAY_STATE, written out so that nothing needs a GUID library.
constexpr GUID ConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
// The setting's data: 0 off, 1 on, 2 dimmed.
constexpr DWORD DisplayOff = 0;

std::optional<DWORD> displayStateOf(WPARAM event, LPARAM data) {
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(data);
    if (event != PBT_POWERSETTINGCHANGE || !setting ||
        !IsEqualGUID(setting->PowerSetting, ConsoleDisplayState) ||
        setting->DataLength < sizeof(DWORD))
        return std::nullopt;
    DWORD state;
    std::memcpy(&state, setting->Data, sizeof state);
    return state;
}

// Turns the power messages into the alarm's events: Sleeping once as the computer goes to
// sleep, Resumed once for each wake, however many of the messages that tell of it arrive. A
// suspend-resume registration and the broadcast may both bring the same message; every wake
// brings PBT_APMRESUMEAUTOMATIC, and PBT_APMRESUMESUSPEND follows, maybe minutes later, once a
// person is at the computer. On Modern Standby the display going off begins the sleep and its
// coming on again ends it, before or after Windows' own resume message, or without one.
class WakeRule {
public:
    std::optional<PowerEvent> take(WPARAM event, LPARAM data) {
        if (const std::optional<DWORD> display = displayStateOf(event, data)) {
            if (*display == DisplayOff) {
                m_displayOff = true;
                m_resumeTold = false;
                return std::nullopt;
            }
            // Dimmed, or on as it was: nothing slept.
            if (!std::exchange(m_displayOff, false))
                return std::nullopt;
            return woke();
        }
        switch (event) {
        case PBT_APMSUSPEND:
            if (std::exchange(m_sleeping, true))
                return std::nullopt;
            m_resumeTold = false;
            return PowerEvent::Sleeping;
        case PBT_APMRESUMEAUTOMATIC:
        case PBT_APMRESUMESUSPEND:
            return woke();
        default:
            return std::nullopt;
        }
    }

private:
    std::optional<PowerEvent> woke() {
        m_sleeping = false;
        if (std::exchange(m_resumeTold, true))
            return std::nullopt;
        return PowerEvent::Resumed;
    }

    bool m_sleeping = false;
    bool m_resumeTold = false;
    bool m_displayOff = false;
};

// Whether the computer sleeps in Modern Standby (S0 low power idle) rather than S3: the
// capabilities' AoAc, three bytes after FastSystemS4, which mingw-w64's headers leave unnamed.
bool modernStandby() {
    SYSTEM_POWER_CAPABILITIES capabilities{};
    if (!GetPwrCapabilities(&capabilities))
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&capabilities);
    return bytes[offsetof(SYSTEM_POWER_CAPABILITIES, FastSystemS4) + 3] != 0;
}

constexpr wchar_t WindowClass[] = L"OrvanePowerEvents";
constexpr UINT TellResumed = WM_APP;

// A hidden window of Orvane's own, there whatever Qt's windows do: top-level, as the power
// broadcast reaches top-level windows only, and the recipient of the registrations. Since
// Windows 8 a desktop program hears Modern Standby's sleep through the suspend-resume
// registration; Microsoft's Japanese SDK support blog adds that on Windows 10 that may come
// late, or not at all within about two minutes of a start or a logon, and advises the console
// display state there.
class WinPowerEvents final : public PowerEvents {
public:
    WinPowerEvents() {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = &WinPowerEvents::windowProcedure;
        type.hInstance = instance;
        type.lpszClassName = WindowClass;
        if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            qCWarning(lcPower) << "cannot hear the computer sleep and wake: no window class, error"
                               << GetLastError();
            return;
        }
        m_window = CreateWindowExW(0, WindowClass, L"Orvane", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                   nullptr, instance, this);
        if (!m_window) {
            qCWarning(lcPower) << "cannot hear the computer sleep and wake: no window, error"
                               << GetLastError();
            return;
        }
        m_suspendResume = RegisterSuspendResumeNotification(m_window, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!m_suspendResume)
            qCWarning(lcPower) << "no suspend and resume notification, error" << GetLastError();
        // An S3 computer's display also goes dark by itself while it runs: no sleep to hear.
        if (modernStandby()) {
            m_display = RegisterPowerSettingNotification(m_window, &ConsoleDisplayState,
                                                         DEVICE_NOTIFY_WINDOW_HANDLE);
            if (!m_display)
                qCWarning(lcPower) << "no display state notification, error" << GetLastError();
        }
    }

    ~WinPowerEvents() override {
        if (m_display)
            UnregisterPowerSettingNotification(m_display);
        if (m_suspendResume)
            UnregisterSuspendResumeNotification(m_suspendResume);
        // A report still posted goes with the window.
        if (m_window)
            DestroyWindow(m_window);
        UnregisterClassW(WindowClass, GetModuleHandleW(nullptr));
    }

    void setListener(Listener listener) override { m_listener = std::move(listener); }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (auto* self = reinterpret_cast<WinPowerEvents*>(
                       GetWindowLongPtrW(window, GWLP_USERDATA))) {
            if (message == WM_POWERBROADCAST) {
                self->powerBroadcast(window, wParam, lParam);
                return TRUE;
            }
            if (message == TellResumed) {
                self->tell(PowerEvent::Resumed);
                return 0;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void powerBroadcast(HWND window, WPARAM event, LPARAM data) {
        if (const std::optional<DWORD> display = displayStateOf(event, data))
            qCDebug(lcPower) << "display state" << *display;
        else
            qCDebug(lcPower) << "power broadcast" << static_cast<unsigned long>(event);
        const std::optional<PowerEvent> told = m_rule.take(event, data);
        if (told == PowerEvent::Sleeping) {
            // At once: the system sleeps as soon as every window has answered.
            tell(PowerEvent::Sleeping);
        } else if (told == PowerEvent::Resumed) {
            // Outside the broadcast, so that what waking sets off (a tick, a ring, the window
            // brought forward) does not hold up the system.
            PostMessageW(window, TellResumed, 0, 0);
        }
    }

    void tell(PowerEvent event) {
        if (m_listener)
            m_listener(event);
    }

    Listener m_listener;
    WakeRule m_rule;
    HWND m_window = nullptr;
    HPOWERNOTIFY m_suspendResume = nullptr;
    HPOWERNOTIFY m_display = nullptr;
};

} // namespace

std::unique_ptr<PowerEvents> createPowerEvents() {
    return std::make_unique<WinPowerEvents>();
}
