// SPDX-License-Identifier: MIT
#include "platform/WindowSteps.h"
#include "platform/WindowSystem.h"

#include <QApplication>
#include <QWidget>

namespace {

// X11 and Wayland have no system menu to edit: a window whose minimum and maximum size
// agree offers neither resizing nor maximising.
class LinuxWindowSystem final : public WindowSystem {
public:
    void removeSizeCommand(QWidget* window) override { fixToContentSize(window); }

    void bringToFront(QWidget* window) override {
        showInFront(window);
        // Window managers may refuse the focus to a window that did not ask through the
        // user; the urgency hint still marks it.
        QApplication::alert(window);
    }

    void ringBell() override { QApplication::beep(); }
};

} // namespace

WindowSystem& platformWindowSystem() {
    static LinuxWindowSystem system;
    return system;
}
