// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// How a later start of the program reaches the copy already running for the same settings.
class InstanceChannel {
public:
    enum class Call {
        Answered,     // the running copy's window was called forward
        NotRunning,   // nobody holds the channel: the lock names no running copy
        NotAnswering, // a running copy holds it but does not answer (stopped, hung)
        NoChannel,    // there is no way to ask here (no session bus)
    };

    virtual ~InstanceChannel() = default;
    // In the running copy: `onCall` runs on the main thread each time a later start asks for
    // the window. False when later starts cannot be heard (they still end).
    virtual bool listen(std::function<void()> onCall) = 0;
    // In a later start: brings the running copy's window forward. `pid` is the process the lock
    // names, 0 when it names none. Returns within a few seconds whatever the other side does.
    virtual Call callForward(std::int64_t pid) = 0;
};

// `settingsFolder` and the person running the program name the channel, so that copies
// for other folders or other people never meet.
std::unique_ptr<InstanceChannel> createInstanceChannel(const QString& settingsFolder);

// Whether `host`, as a lock file made by QLockFile names the computer it was made on, is this one.
bool isThisComputer(const QString& host);
// Whether a live process keeps the file at `path` open, where the system tells: Windows does, and
// a QLockFile holder keeps its lock open until it ends, a crash included. Elsewhere false.
bool keptOpen(const QString& path);
