// SPDX-License-Identifier: MIT
#include "log/Logging.h"
#include "platform/PowerEvents.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// logind says PrepareForSleep(true) before the system sleeps and PrepareForSleep(false) once it
// is awake again, whoever asked for the sleep (the menu, the lid, the idle timer).
class LinuxPowerEvents final : public QObject, public PowerEvents {
    Q_OBJECT

public:
    LinuxPowerEvents() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            qCWarning(lcPower, "cannot hear the computer sleep and wake: no system bus: %s",
                      qUtf8Printable(bus.lastError().message()));
            return;
        }
        // Subscribed by name: a logind that starts or restarts later is heard as well.
        bus.connect(LogindService, LogindPath, LogindManager, QStringLiteral("PrepareForSleep"),
                    this, SLOT(prepareForSleep(bool)));
        auto* watcher = new QDBusPendingCallWatcher(
            bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), LogindService), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher] {
            watcher->deleteLater();
            const QDBusPendingReply<bool> reply = *watcher;
            if (reply.isError() || !reply.value())
                qCWarning(lcPower, "cannot hear the computer sleep and wake: logind is not there");
        });
    }

    void setListener(Listener listener) override { m_listener = std::move(listener); }

private slots:
    void prepareForSleep(bool start) {
        qCDebug(lcPower,
                start ? "logind: PrepareForSleep(true)" : "logind: PrepareForSleep(false)");
        if (m_listener)
            m_listener(start ? PowerEvent::Sleeping : PowerEvent::Resumed);
    }

private:
    Listener m_listener;
};

} // namespace

std::unique_ptr<PowerEvents> createPowerEvents() {
    return std::make_unique<LinuxPowerEvents>();
}

#include "LinuxPowerEvents.moc"
