// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SleepInhibitor.h"

class FakeSleepInhibitor : public SleepInhibitor {
public:
    bool held = false;
    QString reason;
    int heldAgain = 0;
    bool displayOn = false;

    void hold(const QString& why) override {
        held = true;
        reason = why;
    }
    void release() override { held = false; }
    void holdAgain() override { ++heldAgain; }
    void keepDisplayOn(bool on) override { displayOn = on; }
};
