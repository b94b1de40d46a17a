// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

class InstanceChannel;

// One running copy per settings folder: two would overwrite each other's settings and fight
// over the volume. The lock is Orvane.lock in that folder. A lock that names no running copy
// (left by a crash or a power cut, unreadable, from another computer, or naming this very
// process) is taken over: an alarm that never starts is the worst outcome of all.
class SingleInstance {
public:
    enum class Claim {
        Run,           // this is the copy to run
        CalledForward, // the running copy's window came forward; end without touching anything
        Unreachable,   // a copy runs but could not be called forward; say so, then end
    };

    // `folder` ends with '/'.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();

    Claim claim();
    // In the copy that runs: `onCall` runs whenever a later start calls its window forward.
    void whenCalled(std::function<void()> onCall);

private:
    Claim run();
    Claim takeOver(const char* why);
    Claim heldByALiveCopy();

    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<InstanceChannel> m_channel;
    std::function<void()> m_onCall;
};
