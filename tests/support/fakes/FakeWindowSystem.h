// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WindowSystem.h"

#include <QWidget>

class FakeWindowSystem : public WindowSystem {
public:
    int removed = 0;
    int broughtToFront = 0;
    int bells = 0;
    void removeSizeCommand(QWidget*) override { ++removed; }
    void bringToFront(QWidget*) override { ++broughtToFront; }
    void ringBell() override { ++bells; }
};
