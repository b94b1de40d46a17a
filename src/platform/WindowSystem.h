// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// What the window manager must be told about the main window.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Fixes the window at the size its content needs and takes the Size command away.
    virtual void removeSizeCommand(QWidget* window) = 0;
    // Restores the window if minimised, puts it in front of the others and draws the eye to it.
    virtual void bringToFront(QWidget* window) = 0;
    // The display's own bell: what is left when the program has no sound.
    virtual void ringBell() = 0;
};

WindowSystem& platformWindowSystem();
