// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SleepInhibitor.h"

class FakeSleepInhibitor : public SleepInhibitor {
public:
    bool held = false;
    QString reason;
    void hold(const QString& why) override {
        held = true;
        reason = why;
    }
    void release() override { held = false; }
};
