// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WakeTimer.h"

#include <QList>

#include <optional>

// Keeps the wake-ups asked for; a test says whether the system could set them.
class FakeWakeTimer : public WakeTimer {
public:
    QList<QDateTime> asked; // every wakeAt(), in order
    int cancels = 0;
    std::optional<QDateTime> pending;
    Listener listener;

    void wakeAt(const QDateTime& at) override {
        asked << at;
        pending = at;
    }
    void cancel() override {
        ++cancels;
        pending.reset();
    }
    void setListener(Listener l) override { listener = std::move(l); }
    void report(bool canWake, const QString& reason = {}) {
        if (listener)
            listener({canWake, reason});
    }
};
