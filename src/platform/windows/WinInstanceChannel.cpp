// SPDX-License-Identifier: MIT
#include "platform/InstanceChannel.h"

#include "platform/windows/WinApi.h"

namespace {

struct Search {
    DWORD process;
    HWND window;
};

BOOL CALLBACK findFrontWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Windows come front to back: the first visible, unowned one is the copy's front-most.
    if (owner != search->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    search->window = window;
    return FALSE;
}

// No listener: the later start finds the running copy's window itself, by the process id the
// lock file holds.
class WinInstanceChannel final : public InstanceChannel {
public:
    bool listen(std::function<void()>) override { return true; }

    bool callForward(std::int64_t pid) override {
        if (pid <= 0)
            return false;
        const auto process = static_cast<DWORD>(pid);
        // This copy was just started by the person, so it holds the foreground it may give.
        AllowSetForegroundWindow(process);
        Search search{process, nullptr};
        EnumWindows(&findFrontWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.window)
            return false;
        if (IsIconic(search.window))
            ShowWindow(search.window, SW_RESTORE);
        SetForegroundWindow(search.window);
        return true;
    }
};

} // namespace

std::unique_ptr<InstanceChannel> createInstanceChannel(const QString&) {
    return std::make_unique<WinInstanceChannel>();
}
