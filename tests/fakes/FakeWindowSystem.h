#pragma once

#include "WindowSystem.h"

#include <QWidget>

class FakeWindowSystem : public WindowSystem {
public:
    int removed = 0;
    void removeSizeCommand(QWidget*) override { ++removed; }
};
