// SPDX-License-Identifier: MIT
#include "platform/linux/LinuxWakeTimer.h"

#include "log/Logging.h"
#include "platform/WakeStatusNotice.h"
#include "platform/linux/OwnFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QProcess>

#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace {

const QString KdeService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString KdePath = QStringLiteral("/org/kde/Solid/PowerManagement");
const QString KdeInterface = QStringLiteral("org.kde.Solid.PowerManagement");
// Where KDE would call back at the wake-up. Nothing answers there: the wake itself is what
// counts, and the resume is heard from logind.
const QString KdeCallbackPath = QStringLiteral("/io/github/orvane/Wakeup");
// KDE's answer to a time it takes for passed.
const QString KdeInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

constexpr int AskTimeoutMs = 10000;
// At the end the program may be gone before an unanswered message leaves; short, so that a
// stuck service cannot hold up the end.
constexpr int EndTimeoutMs = 2000;

const QString NoCapability =
    QStringLiteral("起床タイマーを設定する権限がありません (CAP_WAKE_ALARM)");
const QString CannotWake = QStringLiteral("起床タイマーを使えません");

// KDE's power management first: it sets the wake-up for the person without any privilege of
// Orvane's. Elsewhere the helper holds the alarm timer itself (WakeHelper.cpp), which takes
// CAP_WAKE_ALARM, given it by the package or by systemd to local sessions.
class LinuxWakeTimer final : public WakeTimer {
public:
    explicit LinuxWakeTimer(std::vector<std::string> helperCandidates)
        : m_helperCandidates(std::move(helperCandidates)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // A KDE that restarts forgets its wake-ups; one that comes later is better than the
        // helper.
        auto* watcher = new QDBusServiceWatcher(
            KdeService, bus, QDBusServiceWatcher::WatchForOwnerChange, &m_context);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_context, [this] {
            m_kdeCookie.reset();
            m_kdeSettled.reset();
            m_route = Route::Unknown;
            update();
        });
    }

    ~LinuxWakeTimer() override {
        m_ending = true;
        m_notice.setListener({});
        m_wanted.reset();
        // An answer on its way may bring a wake-up that must not stay behind: its handler
        // clears it.
        if (m_kdeAsking)
            m_kdeAsking->waitForFinished();
        update();
        for (QProcess* helper : m_context.findChildren<QProcess*>())
            helper->waitForFinished(EndTimeoutMs);
    }

    void wakeAt(const QDateTime& at) override {
        if (!at.isValid() || at.toSecsSinceEpoch() <= QDateTime::currentSecsSinceEpoch()) {
            qCDebug(lcPower, "no wake-up for a time already passed");
            cancel();
            return;
        }
        m_wanted = at.toSecsSinceEpoch();
        // What failed before is tried again: a service may have come since.
        if (m_route == Route::None)
            m_route = Route::Unknown;
        update();
    }

    void cancel() override {
        m_wanted.reset();
        update();
    }

    void setListener(Listener listener) override { m_notice.setListener(std::move(listener)); }

private:
    enum class Route { Unknown, Kde, Helper, None };

    // Brings the chosen way in line with what is wanted, one step at a time; each answer
    // calls it again.
    void update() {
        if (!m_wanted) {
            if (m_kdeCookie)
                clearKde();
            m_kdeSettled.reset();
            stopHelper();
            return;
        }
        if (m_route == Route::Unknown)
            m_route = QDBusConnection::sessionBus().isConnected() ? Route::Kde : Route::Helper;
        if (m_route == Route::Kde) {
            if (m_kdeAsking || m_kdeSettled == m_wanted)
                return;
            if (m_kdeCookie)
                clearKde();
            askKde();
        } else if (m_route == Route::Helper) {
            runHelper();
        }
    }

    void askKde() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage call = QDBusMessage::createMethodCall(KdeService, KdePath, KdeInterface,
                                                           QStringLiteral("scheduleWakeup"));
        call << bus.baseService() << QDBusObjectPath(KdeCallbackPath)
             << static_cast<qulonglong>(*m_wanted);
        // Never start a power manager that is not running: that is not a KDE desktop.
        call.setAutoStartService(false);
        const qint64 asked = *m_wanted;
        m_kdeAsking = new QDBusPendingCallWatcher(bus.asyncCall(call, AskTimeoutMs), &m_context);
        QObject::connect(m_kdeAsking, &QDBusPendingCallWatcher::finished, &m_context,
                         [this, asked](QDBusPendingCallWatcher* watcher) {
                             watcher->deleteLater();
                             if (watcher != m_kdeAsking)
                                 return;
                             m_kdeAsking = nullptr;
                             kdeAnswered(watcher->reply(), asked);
                         });
    }

    void kdeAnswered(const QDBusMessage& reply, qint64 asked) {
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
            m_kdeCookie = reply.arguments().constFirst().toUInt();
            m_kdeSettled = asked;
            stopHelper(); // it held the wake-up while KDE was away
            took(QStringLiteral("KDE's power management"));
        } else if (reply.errorName() == KdeInvalidArgs) {
            // Passed by KDE's clock meanwhile: nothing to wake for.
            m_kdeSettled = asked;
        } else {
            // No KDE here, or one too old to set wake-ups.
            qCDebug(lcPower, "KDE's power management sets no wake-up: %s",
                    qUtf8Printable(reply.errorMessage()));
            m_route = Route::Helper;
        }
        update();
    }

    void clearKde() {
        QDBusMessage call = QDBusMessage::createMethodCall(KdeService, KdePath, KdeInterface,
                                                           QStringLiteral("clearWakeup"));
        call << static_cast<int>(*m_kdeCookie);
        call.setAutoStartService(false);
        m_kdeCookie.reset();
        m_kdeSettled.reset();
        // Its answer tells nothing: a wake-up that already came is unknown to KDE.
        if (m_ending)
            QDBusConnection::sessionBus().call(call, QDBus::Block, EndTimeoutMs);
        else
            QDBusConnection::sessionBus().send(call);
    }

    void runHelper() {
        if (!m_helper) {
            QString problem;
            const QString program = findHelper(problem);
            if (program.isEmpty()) {
                fail(CannotWake, QStringLiteral("no wake helper: ") + problem);
                return;
            }
            startHelper(program);
        }
        if (m_helperTime != m_wanted) {
            m_helperTime = m_wanted;
            m_helper->write(QByteArray::number(*m_wanted) + '\n');
        }
    }

    // The first candidate that is there and that nobody but root or this user may change.
    QString findHelper(QString& problem) const {
        for (const std::string& path : m_helperCandidates) {
            struct stat st {};
            if (stat(path.c_str(), &st) != 0)
                continue;
            const QString name = QString::fromStdString(path);
            std::string changeable;
            if (!S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
                problem = name + QStringLiteral(" is not a program");
            else if (!safeFromOthers(path, changeable))
                problem = QString::fromStdString(changeable) + QStringLiteral("; it is not run");
            else
                return name;
        }
        if (problem.isEmpty()) {
            problem = QStringLiteral("not found (looked for");
            for (const std::string& path : m_helperCandidates)
                problem += u' ' + QString::fromStdString(path);
            problem += u')';
        }
        return {};
    }

    void startHelper(const QString& program) {
        auto* helper = new QProcess(&m_context);
        m_helper = helper;
        m_helperTime.reset();
        helper->setProgram(program);
        // It reads nothing of the environment.
        helper->setProcessEnvironment(QProcessEnvironment());
        helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(helper, &QProcess::readyReadStandardOutput, &m_context, [this, helper] {
            while (helper->canReadLine()) {
                const QString line = QString::fromUtf8(helper->readLine()).trimmed();
                if (helper == m_helper)
                    helperSaid(line);
            }
        });
        QObject::connect(helper, &QProcess::errorOccurred, &m_context,
                         [this, helper](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 helperEnded(helper, helper->errorString());
                         });
        QObject::connect(helper, &QProcess::finished, &m_context, [this, helper] {
            helperEnded(
                helper,
                QStringLiteral("it ended with status %1")
                    .arg(helper->exitStatus() == QProcess::NormalExit ? helper->exitCode() : -1));
        });
        helper->start(QIODevice::ReadWrite);
    }

    void helperSaid(const QString& line) {
        if (line.startsWith(QStringLiteral("ok "))) {
            took(QStringLiteral("orvane-wake-helper"));
        } else if (line.startsWith(QStringLiteral("error "))) {
            stopHelper();
            const int error = line.section(u' ', 1, 1).toInt();
            fail(error == EPERM ? NoCapability : CannotWake,
                 QStringLiteral("the wake helper cannot set the alarm: ") + line);
        } else {
            // A line of ours it did not take: a fault on this side, not the system's.
            qCWarning(lcPower, "the wake helper says: %s", qUtf8Printable(line));
        }
    }

    void helperEnded(QProcess* helper, const QString& why) {
        helper->deleteLater();
        if (helper != m_helper)
            return; // let go of on purpose
        m_helper = nullptr;
        m_helperTime.reset();
        fail(CannotWake, QStringLiteral("the wake helper stopped: ") + why);
    }

    // It ends once its input does.
    void stopHelper() {
        if (!m_helper)
            return;
        QProcess* helper = m_helper;
        m_helper = nullptr;
        m_helperTime.reset();
        helper->closeWriteChannel();
    }

    void took(const QString& through) {
        if (m_took != through) {
            m_took = through;
            qCInfo(lcPower, "the computer is woken for the alarm through %s",
                   qUtf8Printable(through));
        }
        m_notice.report(WakeStatus{});
    }

    void fail(const QString& reason, const QString& detail) {
        m_route = Route::None;
        m_took.clear();
        if (detail != m_failure) {
            m_failure = detail;
            qCWarning(lcPower, "cannot wake the computer for the alarm: %s",
                      qUtf8Printable(detail));
        }
        m_notice.report(WakeStatus{false, reason});
    }

    const std::vector<std::string> m_helperCandidates;
    std::optional<qint64> m_wanted; // seconds since the epoch
    Route m_route = Route::Unknown;
    bool m_ending = false;
    QDBusPendingCallWatcher* m_kdeAsking = nullptr;
    std::optional<uint> m_kdeCookie;
    std::optional<qint64> m_kdeSettled; // the time KDE last answered for
    QProcess* m_helper = nullptr;
    std::optional<qint64> m_helperTime; // the time last told to the helper
    QString m_took;
    QString m_failure;
    WakeStatusNotice m_notice;
    // Last, so that it goes first: no answer reaches the members once they are being torn down.
    QObject m_context;
};

} // namespace

std::unique_ptr<WakeTimer> createLinuxWakeTimer(std::vector<std::string> helperCandidates) {
    return std::make_unique<LinuxWakeTimer>(std::move(helperCandidates));
}

std::unique_ptr<WakeTimer> createWakeTimer() {
    return createLinuxWakeTimer(wakeHelperCandidates());
}
