// SPDX-License-Identifier: MIT
#include "platform/WindowSteps.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QWidget>

#include <limits>

#include "platform/windows/WinApi.h"

namespace {

HWND handleOf(QWidget* window) {
    return reinterpret_cast<HWND>(window->winId());
}

// Windows lets a program take the foreground only in a few cases (SetForegroundWindow's
// remarks) and otherwise flashes its taskbar button a few times. Joining the foreground
// window's input thread would get round that, but makes that thread's input and this one's
// wait on each other: a hung program in front would hang the alarm with it. So the window is
// restored and raised above the others without being activated, which Windows does not
// refuse, asks for the foreground, and when refused, flashes until the person comes to it.
void comeForward(HWND window) {
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    constexpr UINT ZOrderOnly = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Above every window, then back among the ordinary ones, at their top.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, ZOrderOnly);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, ZOrderOnly);
    if (SetForegroundWindow(window))
        return;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    // Until the window comes forward; the count, should Windows heed it, never runs out.
    flash.uCount = std::numeric_limits<UINT>::max();
    FlashWindowEx(&flash);
}

class WinWindowSystem final : public WindowSystem {
public:
    void removeSizeCommand(QWidget* window) override {
        // Without the menu entry the frame could still be dragged: fix the size too.
        fixToContentSize(window);
        if (HMENU menu = GetSystemMenu(handleOf(window), FALSE))
            DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    }

    void bringToFront(QWidget* window) override {
        showInFront(window);
        // Qt's alert flashes a few times only, and would end a flash begun here.
        comeForward(handleOf(window));
    }

    void ringBell() override { QApplication::beep(); }
};

} // namespace

WindowSystem& platformWindowSystem() {
    static WinWindowSystem system;
    return system;
}
