// SPDX-License-Identifier: MIT
#pragma once

// What the wake timer's tests read and start: the helper's timer from /proc, its capabilities,
// the KDE mock's calls.
#include "DBusMocks.h"
#include "platform/WakeTimer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace wakesupport {

const QString Helper = QStringLiteral(WAKE_HELPER);
const QString KdeName = QStringLiteral("org.kde.Solid.PowerManagement");
const QString KdePath = QStringLiteral("/org/kde/Solid/PowerManagement");
const QString NoCapability =
    QStringLiteral("起床タイマーを設定する権限がありません (CAP_WAKE_ALARM)");
const QString CannotWake = QStringLiteral("起床タイマーを使えません");
constexpr qint64 Day = 24 * 60 * 60;
constexpr int ClockRealtimeAlarm = 8;

// Wake times weeks ahead: never rung, never on today's date.
inline qint64 inDays(int days) {
    return QDateTime::currentSecsSinceEpoch() + days * Day + 123;
}

// A field of /proc/<pid>/status, as it stands.
inline QByteArray statusField(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

inline quint64 capabilities(qint64 pid, const QByteArray& set) {
    return statusField(pid, set).toULongLong(nullptr, 16);
}

inline bool holdsWakeAlarm() {
    return (capabilities(getpid(), "CapEff") & (1ull << CAP_WAKE_ALARM)) != 0;
}

// The alarm timer a process holds, read back from the kernel's view of its descriptors.
struct Armed {
    int clock = -1;
    bool absolute = false;
    qint64 secondsLeft = -1;
};

inline Armed timerOf(qint64 pid) {
    Armed armed;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[PATH_MAX] = {};
        if (readlink(qPrintable(fds.filePath(fd)), target, sizeof target - 1) <= 0 ||
            qstrcmp(target, "anon_inode:[timerfd]") != 0)
            continue;
        QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("clockid:"))
                armed.clock = line.mid(8).trimmed().toInt();
            else if (line.startsWith("settime flags:"))
                armed.absolute = (line.mid(14).trimmed().toInt(nullptr, 8) & 1) != 0;
            else if (line.startsWith("it_value: ("))
                armed.secondsLeft = line.mid(11, line.indexOf(',') - 11).toLongLong();
        }
    }
    return armed;
}

// Whether the process holds an alarm timer that wakes the computer at `when`.
inline bool armedFor(qint64 pid, qint64 when) {
    const Armed armed = timerOf(pid);
    const qint64 left = when - QDateTime::currentSecsSinceEpoch();
    return armed.clock == ClockRealtimeAlarm && armed.absolute &&
           qAbs(armed.secondsLeft - left) <= 2;
}

// The wake helpers this test started, directly or through a wake timer.
inline QList<qint64> runningHelpers() {
    QList<qint64> pids;
    const QString helper = QFileInfo(Helper).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && statusField(pid, "PPid").toLongLong() == getpid() &&
            statusField(pid, "State") != "Z (zombie)" &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == helper)
            pids << pid;
    }
    return pids;
}

// The helper run by the test itself, through its standard input and output.
class HelperRun {
public:
    HelperRun() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(Helper, {});
    }
    ~HelperRun() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

    QString answer(const QByteArray& line) {
        m_process.write(line + '\n');
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 5000)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

inline QByteArray line(qint64 seconds) {
    return QByteArray::number(seconds);
}

struct Statuses {
    QList<WakeStatus> said;
    WakeTimer::Listener listener() {
        return [this](const WakeStatus& status) { said << status; };
    }
    QStringList text() const {
        QStringList lines;
        for (const WakeStatus& status : said)
            lines << (status.canWake ? QStringLiteral("can wake") : status.reason);
        return lines;
    }
};

// The wake-ups the KDE mock holds, as "cookie at time" lines.
inline QStringList kdeWakeups() {
    const QDBusMessage reply =
        callOn(Bus::Session, KdeName, KdePath, QStringLiteral("io.github.orvane.Test"),
               QStringLiteral("PendingWakeups"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {QStringLiteral("error: ") + reply.errorMessage()};
    QStringList lines;
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        int cookie = 0;
        qulonglong when = 0;
        list.beginStructure();
        list >> cookie >> when;
        list.endStructure();
        lines << QStringLiteral("%1 at %2").arg(cookie).arg(when);
    }
    list.endArray();
    return lines;
}

inline QString wakeup(int cookie, qint64 when) {
    return QStringLiteral("%1 at %2").arg(cookie).arg(when);
}

inline QList<QVariantList> kdeCalls(const QString& method) {
    return callsOf(Bus::Session, KdeName, KdePath, method);
}

inline QDateTime at(qint64 seconds) {
    // Any zone will do: the wake-up is the same instant.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, 9 * 60 * 60);
}

} // namespace wakesupport
