// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

class InstanceChannel;

// One running copy per settings folder: two would overwrite each other's settings and fight
// over the volume. The lock is Orvane.lock in that folder; a lock left by a copy that died
// does not count.
class SingleInstance {
public:
    // `folder` ends with '/'.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();

    // True when this is the copy to run. Otherwise the running copy's window has been called
    // forward, and this one must end without touching anything.
    bool claim();
    // In the copy that runs: `onCall` runs whenever a later start calls its window forward.
    void whenCalled(std::function<void()> onCall);

private:
    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<InstanceChannel> m_channel;
    std::function<void()> m_onCall;
};
