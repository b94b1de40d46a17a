// SPDX-License-Identifier: MIT
#pragma once

#include "FakeClock.h"
#include "FakePowerEvents.h"
#include "FakeSleepInhibitor.h"
#include "FakeSound.h"
#include "FakeWakeTimer.h"
#include "alarm/Alarm.h"

#include <QTemporaryDir>
#include <QTimer>

#include <memory>

// The outside world of the alarm, all of it fake, and a folder that stands for the program's.
struct AlarmFakes {
    FakeClock clock;
    FakeSound sound;
    FakeSleepInhibitor sleepInhibitor;
    FakeWakeTimer wakeTimer;
    FakePowerEvents powerEvents;
    QTemporaryDir dir;

    AlarmServices services() { return {clock, sound, sleepInhibitor, wakeTimer, powerEvents}; }
    QString path(const QString& name) const { return dir.filePath(name); }
};

// The alarm's model alone, on fakes.
struct ModelHarness : AlarmFakes {
    std::unique_ptr<Alarm> model = std::make_unique<Alarm>(services(), Settings(dir.path() + u'/'));

    Alarm& alarm() { return *model; }
    // The ticker's timer, to fire a tick as the event loop would.
    QTimer* tickTimer() { return model->findChild<QTimer*>(QStringLiteral("Timer1")); }
    // A tick of the armed timer at the fake clock's time.
    void tick() { QMetaObject::invokeMethod(tickTimer(), "timeout"); }
};
