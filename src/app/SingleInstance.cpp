// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include "log/Logging.h"
#include "platform/InstanceChannel.h"

#include <QCoreApplication>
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

SingleInstance::Claim SingleInstance::claim() {
    // A first start in the configuration folder finds it missing; the settings need it anyway.
    QDir().mkpath(m_folder);
    m_channel = createInstanceChannel(canonical(m_folder));
    if (m_lock.tryLock(0))
        return run();
    if (m_lock.error() != QLockFile::LockFailedError) {
        // No lock can be had here at all: better two copies than an alarm that never starts.
        qCWarning(lcInstance,
                  "cannot tell whether Orvane already runs: the lock %sOrvane.lock "
                  "cannot be made",
                  qUtf8Printable(m_folder));
        return Claim::Run;
    }
    qint64 pid = 0;
    QString host;
    QString app;
    const bool known = m_lock.getLockInfo(&pid, &host, &app);
    const bool here = known && (host.isEmpty() || isThisComputer(host));
    // Where the system tells it, a lock that its holder keeps open is a running copy, whatever
    // the lock says and whether or not that copy can be found.
    const bool held = keptOpen(m_lock.fileName());
    // A process id is given again after a crash (under Wine the first process always gets the
    // same one): a lock naming this process was left by an earlier one.
    if (here && pid == QCoreApplication::applicationPid() && !held)
        return takeOver("it names this very process");
    qCInfo(lcInstance, "Orvane already runs for %s (process %lld): calling its window forward",
           qUtf8Printable(m_folder), static_cast<long long>(known ? pid : 0));
    switch (m_channel->callForward(here ? pid : 0)) {
    case InstanceChannel::Call::Answered:
        return Claim::CalledForward;
    case InstanceChannel::Call::NotAnswering:
        return Claim::Unreachable;
    case InstanceChannel::Call::NotRunning:
        if (held)
            return heldByALiveCopy();
        return takeOver("no running copy answers for it");
    case InstanceChannel::Call::NoChannel:
        break;
    }
    // Nobody to ask: the lock decides. A live holder on this computer is a running copy.
    if (here || held)
        return Claim::Unreachable;
    return takeOver(known ? "it was written on another computer" : "it cannot be read");
}

SingleInstance::Claim SingleInstance::run() {
    // Listening at once, so that a start meanwhile finds the door open; calls before the
    // window exists find nothing to bring forward, and the window shows anyway.
    m_channel->listen([this] {
        if (m_onCall)
            m_onCall();
    });
    return Claim::Run;
}

SingleInstance::Claim SingleInstance::takeOver(const char* why) {
    qCWarning(lcInstance, "the lock %sOrvane.lock is stale (%s): taking it over",
              qUtf8Printable(m_folder), why);
    if (m_lock.removeStaleLockFile() && m_lock.tryLock(0))
        return run();
    // Another start may have taken it over meanwhile.
    if (keptOpen(m_lock.fileName()))
        return heldByALiveCopy();
    qCWarning(lcInstance, "the lock %sOrvane.lock cannot be taken over: running without it",
              qUtf8Printable(m_folder));
    return Claim::Run;
}

SingleInstance::Claim SingleInstance::heldByALiveCopy() {
    qCWarning(lcInstance,
              "the lock %sOrvane.lock is held open by a running process that cannot be called "
              "forward: a copy runs",
              qUtf8Printable(m_folder));
    return Claim::Unreachable;
}

void SingleInstance::whenCalled(std::function<void()> onCall) {
    m_onCall = std::move(onCall);
}
