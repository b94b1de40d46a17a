// SPDX-License-Identifier: MIT
#include "log/Logging.h"
#include "platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalInhibit = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString PortalRequest = QStringLiteral("org.freedesktop.portal.Request");
// Suspend and idle: what a desktop application asks for to keep the machine awake. The
// desktop still lets the person suspend by hand.
constexpr uint PortalSuspend = 4;
constexpr uint PortalIdle = 8;

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// A portal started on demand may take seconds to answer; nobody waits for it.
constexpr int AskTimeoutMs = 10000;
// Closing is waited for: at the end the program may be gone before an unanswered message
// leaves. Short, so that a stuck portal cannot hold up the end.
constexpr int CloseTimeoutMs = 2000;

// The portal first: it is what a sandbox lets through and what the desktop shows. logind's
// "idle" lock keeps only the idle timer away, never a suspend asked for by hand.
class LinuxSleepInhibitor final : public SleepInhibitor {
public:
    LinuxSleepInhibitor() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // A portal that restarts forgets what the one before it held.
        auto* watcher = new QDBusServiceWatcher(
            PortalService, bus, QDBusServiceWatcher::WatchForOwnerChange, &m_context);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_context,
                         [this](const QString&, const QString&, const QString& owner) {
                             m_portalOwner = owner;
                         });
    }

    ~LinuxSleepInhibitor() override { release(); }

    void hold(const QString& reason) override {
        m_wanted = true;
        if (m_stage != Stage::Idle)
            return;
        m_reason = reason;
        askPortal();
    }

    void release() override {
        m_wanted = false;
        // An answer still on its way is let go when it comes.
        if (m_stage == Stage::Held)
            letGo();
    }

    void holdAgain() override {
        if (!m_wanted || m_stage == Stage::Asking)
            return;
        if (m_stage == Stage::Held) {
            if (m_request.isEmpty() || !m_portalOwner || *m_portalOwner == m_heldBy)
                return;
            // The request went with the portal that took it: nothing is left to close.
            m_request.clear();
            m_stage = Stage::Idle;
        }
        qCInfo(lcPower, "taking the hold on sleep again");
        askPortal();
    }

    // The idle flag held while armed keeps the screen from blanking as well; logind's idle
    // lock, where the portal is missing, is all there is besides.
    void keepDisplayOn(bool on) override { (void)on; }

private:
    enum class Stage { Idle, Asking, Held };

    void askPortal() {
        m_stage = Stage::Asking;
        QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInhibit,
                                                           QStringLiteral("Inhibit"));
        call << QString() << (PortalSuspend | PortalIdle)
             << QVariantMap{{QStringLiteral("reason"), m_reason}};
        whenAnswered(QDBusConnection::sessionBus(), call, [this](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                m_request = reply.arguments().constFirst().value<QDBusObjectPath>().path();
                m_heldBy = reply.service();
                if (!m_request.isEmpty()) {
                    took(QStringLiteral("the desktop portal"));
                    return;
                }
            }
            m_portalProblem = problemOf(reply);
            askLogind();
        });
    }

    void askLogind() {
        QDBusMessage call = QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager,
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("idle") << QStringLiteral("Orvane") << m_reason
             << QStringLiteral("block");
        whenAnswered(QDBusConnection::systemBus(), call, [this](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
                m_lock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
                if (m_lock.isValid()) {
                    took(QStringLiteral("logind"));
                    return;
                }
            }
            m_stage = Stage::Idle;
            if (m_wanted && !m_warned) {
                m_warned = true;
                qCWarning(lcPower,
                          "cannot keep the computer awake while armed: desktop portal: %s; "
                          "logind: %s",
                          qUtf8Printable(m_portalProblem), qUtf8Printable(problemOf(reply)));
            }
        });
    }

    template <typename Handler>
    void whenAnswered(QDBusConnection bus, const QDBusMessage& call, Handler handler) {
        if (!bus.isConnected()) {
            handler(QDBusMessage::createError(bus.lastError()));
            return;
        }
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, AskTimeoutMs), &m_context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                         [watcher, handler](QDBusPendingCallWatcher*) {
                             // The reply's copy of a descriptor goes with the watcher.
                             watcher->deleteLater();
                             handler(watcher->reply());
                         });
    }

    void took(const QString& through) {
        m_stage = Stage::Held;
        if (!m_wanted) {
            letGo();
            return;
        }
        qCInfo(lcPower, "the computer stays awake while armed, through %s",
               qUtf8Printable(through));
    }

    void letGo() {
        if (!m_request.isEmpty()) {
            const QDBusMessage reply = QDBusConnection::sessionBus().call(
                QDBusMessage::createMethodCall(PortalService, m_request, PortalRequest,
                                               QStringLiteral("Close")),
                QDBus::Block, CloseTimeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage)
                qCWarning(lcPower, "cannot end the desktop portal's inhibition: %s",
                          qUtf8Printable(problemOf(reply)));
            m_request.clear();
        }
        // logind ends the lock when its descriptor closes.
        m_lock = QDBusUnixFileDescriptor();
        m_stage = Stage::Idle;
    }

    static QString problemOf(const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage)
            return reply.errorName() + QStringLiteral(" (") + reply.errorMessage() + u')';
        return QStringLiteral("an answer of the wrong kind");
    }

    QObject m_context; // the answers' receiver: none arrive once the inhibitor is gone
    Stage m_stage = Stage::Idle;
    bool m_wanted = false;
    bool m_warned = false;
    // The portal's owner as last heard, once it changed, and the one that holds the request.
    std::optional<QString> m_portalOwner;
    QString m_heldBy;
    QString m_reason;
    QString m_portalProblem;
    QString m_request;              // the portal's request, while held through it
    QDBusUnixFileDescriptor m_lock; // logind's lock, while held through it
};

} // namespace

std::unique_ptr<SleepInhibitor> createSleepInhibitor() {
    return std::make_unique<LinuxSleepInhibitor>();
}
