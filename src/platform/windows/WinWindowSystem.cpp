// SPDX-License-Identifier: MIT
#include "platform/WindowSteps.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QWidget>

#include "platform/windows/WinApi.h"

namespace {

HWND handleOf(QWidget* window) {
    return reinterpret_cast<HWND>(window->winId());
}

// Windows gives the foreground only to the process that holds it; an alarm ringing in the
// background would just flash in the taskbar. Joining the foreground thread's input for the
// call lets the window come forward.
void takeForeground(HWND window) {
    const DWORD own = GetCurrentThreadId();
    const DWORD front = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const bool joined = front != 0 && front != own && AttachThreadInput(front, own, TRUE);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    if (joined)
        AttachThreadInput(front, own, FALSE);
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
        takeForeground(handleOf(window));
        QApplication::alert(window);
    }

    void ringBell() override { QApplication::beep(); }
};

} // namespace

WindowSystem& platformWindowSystem() {
    static WinWindowSystem system;
    return system;
}
