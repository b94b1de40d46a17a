// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include "log/Logging.h"
#include "platform/InstanceChannel.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

// One folder reached by two spellings (a link, a trailing "..") is still one folder.
QString canonical(const QString& folder) {
    const QString path = QFileInfo(folder).canonicalFilePath();
    return path.isEmpty() ? QDir::cleanPath(folder) : path;
}

} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : m_folder(folder), m_lock(folder + QStringLiteral("Orvane.lock")) {
    // Only a dead holder makes a lock stale, never its age: a copy may run for months.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim() {
    // A first start in the configuration folder finds it missing; the settings need it anyway.
    QDir().mkpath(m_folder);
    m_channel = createInstanceChannel(canonical(m_folder));
    if (m_lock.tryLock(0)) {
        // Listening at once, so that a start meanwhile finds the door open; calls before the
        // window exists find nothing to bring forward, and the window shows anyway.
        m_channel->listen([this] {
            if (m_onCall)
                m_onCall();
        });
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        // No lock can be had here at all: better two copies than an alarm that never starts.
        qCWarning(lcInstance,
                  "cannot tell whether Orvane already runs: the lock %sOrvane.lock "
                  "cannot be made",
                  qUtf8Printable(m_folder));
        return true;
    }
    qint64 pid = 0;
    QString host;
    QString app;
    m_lock.getLockInfo(&pid, &host, &app);
    qCInfo(lcInstance, "Orvane already runs for %s (process %lld): calling its window forward",
           qUtf8Printable(m_folder), static_cast<long long>(pid));
    m_channel->callForward(pid);
    return false;
}

void SingleInstance::whenCalled(std::function<void()> onCall) {
    m_onCall = std::move(onCall);
}
