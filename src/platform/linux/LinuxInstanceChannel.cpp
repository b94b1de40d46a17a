// SPDX-License-Identifier: MIT
#include "log/Logging.h"
#include "platform/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QSysInfo>
#include <QVariantMap>

#include <unistd.h>

namespace {

// The desktop's own convention for one copy of a program (GApplication, KDBusService): a
// well-known name on the session bus, and org.freedesktop.Application's Activate.
const QString ObjectPath = QStringLiteral("/io/github/orvane/Orvane");
const QString ApplicationInterface = QStringLiteral("org.freedesktop.Application");
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// A copy that does not answer within this is stopped or hung; the later start does not wait on.
constexpr int CallTimeoutMs = 3000;

QString serviceName(const QString& settingsFolder) {
    const QByteArray id = QFile::encodeName(settingsFolder) + '\0' + QByteArray::number(::getuid());
    const QByteArray hash =
        QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32);
    // A name's parts may not start with a digit.
    return QStringLiteral("io.github.orvane.Orvane.I") + QString::fromLatin1(hash);
}

// What the running copy shows on the bus. Only Activate is there; its arguments are ignored,
// so that a caller can do nothing but call the window forward.
class Activation : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    std::function<void()> onCall;

public slots:
    void Activate(const QVariantMap&) {
        if (onCall)
            onCall();
    }
};

class LinuxInstanceChannel final : public InstanceChannel {
public:
    explicit LinuxInstanceChannel(const QString& settingsFolder)
        : m_service(serviceName(settingsFolder)) {}

    ~LinuxInstanceChannel() override {
        if (m_listening) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            bus.unregisterObject(ObjectPath);
            bus.unregisterService(m_service);
        }
    }

    bool listen(std::function<void()> onCall) override {
        m_activation.onCall = std::move(onCall);
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            qCInfo(lcInstance, "no session bus: a second start cannot call this window forward");
            return false;
        }
        if (!bus.registerObject(ObjectPath, &m_activation, QDBusConnection::ExportAllSlots)) {
            qCWarning(lcInstance, "a second start cannot call this window forward: %s taken",
                      qUtf8Printable(ObjectPath));
            return false;
        }
        QDBusMessage ask = QDBusMessage::createMethodCall(BusService, BusPath, BusService,
                                                          QStringLiteral("RequestName"));
        // Never queued behind, never replaced: a name someone else holds stays theirs.
        constexpr uint DoNotQueue = 4;
        constexpr uint PrimaryOwner = 1;
        ask << m_service << DoNotQueue;
        const QDBusMessage reply = bus.call(ask, QDBus::Block, CallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
            reply.arguments().constFirst().toUInt() != PrimaryOwner) {
            bus.unregisterObject(ObjectPath);
            qCWarning(lcInstance,
                      "a second start cannot call this window forward: the name %s "
                      "is held by another program",
                      qUtf8Printable(m_service));
            return false;
        }
        m_listening = true;
        return true;
    }

    Call callForward(std::int64_t pid) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return Call::NoChannel;
        QDBusMessage ask = QDBusMessage::createMethodCall(
            BusService, BusPath, BusService, QStringLiteral("GetConnectionUnixProcessID"));
        ask << m_service;
        const QDBusMessage owner = bus.call(ask, QDBus::Block, CallTimeoutMs);
        if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().size() != 1)
            return Call::NotRunning;
        // The lock's holder is the running copy; whoever else holds the name is not called,
        // and the copy cannot be reached.
        const std::int64_t ownerPid = owner.arguments().constFirst().toUInt();
        if (pid > 0 && ownerPid != pid) {
            qCWarning(lcInstance,
                      "the name %s is held by process %lld, not by the copy that "
                      "holds the lock",
                      qUtf8Printable(m_service), static_cast<long long>(ownerPid));
            return Call::NotAnswering;
        }
        QDBusMessage activate = QDBusMessage::createMethodCall(
            m_service, ObjectPath, ApplicationInterface, QStringLiteral("Activate"));
        activate << QVariantMap();
        const QDBusMessage reply = bus.call(activate, QDBus::Block, CallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return Call::Answered;
        qCWarning(lcInstance, "the running copy does not answer: %s",
                  qUtf8Printable(reply.errorMessage()));
        return Call::NotAnswering;
    }

private:
    QString m_service;
    Activation m_activation;
    bool m_listening = false;
};

} // namespace

std::unique_ptr<InstanceChannel> createInstanceChannel(const QString& settingsFolder) {
    return std::make_unique<LinuxInstanceChannel>(settingsFolder);
}

bool isThisComputer(const QString& host) {
    return host == QSysInfo::machineHostName();
}

// A lock's holder keeps it by flock() here, which removing a stale lock already tries.
bool keptOpen(const QString&) {
    return false;
}

#include "LinuxInstanceChannel.moc"
