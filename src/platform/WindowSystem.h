#pragma once

class QWidget;

// What the window manager must be told about the main window.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Takes the Size command away: the window keeps the size it has now.
    virtual void removeSizeCommand(QWidget* window) = 0;
};

WindowSystem& platformWindowSystem();
