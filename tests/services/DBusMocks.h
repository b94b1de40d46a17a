// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QtTest>

#include <sys/prctl.h>

#include <csignal>
#include <memory>
#include <vector>

// python-dbusmock services on the private buses of with-test-buses, and what they were asked.
enum class Bus { Session, System };

inline QDBusConnection busOf(Bus bus) {
    return bus == Bus::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

inline bool hasName(Bus bus, const QString& name) {
    return busOf(bus).interface()->isServiceRegistered(name);
}

// Never the machine's own buses.
inline bool onTestBuses() {
    return qEnvironmentVariableIsSet("ORVANE_TEST_PYTHON") &&
           qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
}

inline QDBusMessage callOn(Bus bus, const QString& service, const QString& path,
                           const QString& interface, const QString& method,
                           const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return busOf(bus).call(call);
}

// The arguments of each call of `method` on a mock's object, as the mock logged them.
inline QList<QVariantList> callsOf(Bus bus, const QString& service, const QString& path,
                                   const QString& method) {
    const QDBusMessage reply =
        callOn(bus, service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
               QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const auto log = reply.arguments().constFirst().value<QDBusArgument>();
    log.beginArray();
    while (!log.atEnd()) {
        qulonglong when = 0;
        QVariantList arguments;
        log.beginStructure();
        log >> when >> arguments;
        log.endStructure();
        calls << arguments;
    }
    log.endArray();
    return calls;
}

// Mocks that end with the test: stop() each in cleanup().
class DBusMocks {
public:
    // Returns once the mock owns `name`.
    void start(Bus bus, const QString& name, const QStringList& arguments) {
        auto mock = std::make_unique<QProcess>();
        mock->setProcessChannelMode(QProcess::ForwardedChannels);
        mock->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        mock->start(qEnvironmentVariable("ORVANE_TEST_PYTHON"),
                    QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                bus == Bus::System ? QStringLiteral("--system")
                                                   : QStringLiteral("--session")} +
                        arguments);
        QVERIFY2(mock->waitForStarted(), qPrintable(mock->errorString()));
        m_mocks.push_back({bus, name, std::move(mock)});
        QTRY_VERIFY_WITH_TIMEOUT(hasName(bus, name), 20000);
    }

    // Ends the mocks owning `name`, or all; returns once their names are gone.
    void stop(const QString& name = {}) {
        for (auto it = m_mocks.begin(); it != m_mocks.end();) {
            if (!name.isEmpty() && it->name != name) {
                ++it;
                continue;
            }
            it->process->terminate();
            it->process->waitForFinished(5000);
            const Bus bus = it->bus;
            const QString stopped = it->name;
            it = m_mocks.erase(it);
            QTRY_VERIFY(!hasName(bus, stopped));
        }
    }

private:
    struct Mock {
        Bus bus;
        QString name;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Mock> m_mocks;
};
