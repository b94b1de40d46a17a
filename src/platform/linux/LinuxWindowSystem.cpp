#include "WindowSystem.h"

#include <QWidget>

namespace {

// X11 and Wayland have no system menu to edit: a window whose minimum and maximum size
// agree offers neither resizing nor maximising.
class QtWindowSystem : public WindowSystem {
public:
    void removeSizeCommand(QWidget* window) override {
        window->adjustSize();
        window->setFixedSize(window->sizeHint());
    }
};

} // namespace

WindowSystem& platformWindowSystem() {
    static QtWindowSystem system;
    return system;
}
