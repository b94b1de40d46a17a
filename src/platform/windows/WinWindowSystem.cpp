#include "WindowSystem.h"

#include <QWidget>

#include "WinApi.h"

namespace {

class WinWindowSystem final : public WindowSystem {
public:
    void removeSizeCommand(QWidget* window) override {
        // Without the menu entry the frame could still be dragged: fix the size too.
        window->setFixedSize(window->size());
        if (HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window->winId()), FALSE))
            DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    }
};

} // namespace

WindowSystem& platformWindowSystem() {
    static WinWindowSystem system;
    return system;
}
