// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// How a later start of the program reaches the copy already running for the same settings.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;
    // In the running copy: `onCall` runs on the main thread each time a later start asks for
    // the window. False when later starts cannot be heard (they still end).
    virtual bool listen(std::function<void()> onCall) = 0;
    // In a later start: brings the running copy's window forward. `pid` is the running copy's
    // process, 0 when unknown. False when it could not be reached.
    virtual bool callForward(std::int64_t pid) = 0;
};

// `settingsFolder` and the person running the program name the channel, so that copies
// for other folders or other people never meet.
std::unique_ptr<InstanceChannel> createInstanceChannel(const QString& settingsFolder);
