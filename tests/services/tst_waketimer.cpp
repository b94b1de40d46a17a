// SPDX-License-Identifier: MIT
#include "DBusMocks.h"
#include "platform/linux/LinuxWakeTimer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

// The wake helper on the real kernel, where its alarm timer is read back from /proc, and the
// Linux wake timer choosing between KDE's power management (kde_power.py on the private session
// bus of with-test-buses) and the helper. Setting the alarm takes CAP_WAKE_ALARM, which root
// holds: without it those cases skip, and withoutTheCapability runs instead (the ctest
// tst_waketimer_without_capability runs it so, under without-wake-alarm).
class WakeTimerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void helperArmsTheAlarmClock();
    void helperRejectsBadLines_data();
    void helperRejectsBadLines();
    void helperKeepsOnlyWakeAlarm();
    void wakesThroughTheHelper();
    void saysWhenNothingCanWake_data();
    void saysWhenNothingCanWake();
    void wakesThroughKde();
    void asksKdeAgainAfterItRestarted();
    void withoutTheCapability();

private:
    void startKde(const QString& parameters = QStringLiteral("{}"));

    DBusMocks m_mocks;
};

namespace {

const QString Helper = QStringLiteral(WAKE_HELPER);
const QString KdeName = QStringLiteral("org.kde.Solid.PowerManagement");
const QString KdePath = QStringLiteral("/org/kde/Solid/PowerManagement");
const QString NoCapability =
    QStringLiteral("起床タイマーを設定する権限がありません (CAP_WAKE_ALARM)");
const QString CannotWake = QStringLiteral("起床タイマーを使えません");
constexpr qint64 Day = 24 * 60 * 60;
constexpr int ClockRealtimeAlarm = 8;

// Wake times weeks ahead: never rung, never on today's date.
qint64 inDays(int days) {
    return QDateTime::currentSecsSinceEpoch() + days * Day + 123;
}

// A field of /proc/<pid>/status, as it stands.
QByteArray statusField(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

quint64 capabilities(qint64 pid, const QByteArray& set) {
    return statusField(pid, set).toULongLong(nullptr, 16);
}

bool holdsWakeAlarm() {
    return (capabilities(getpid(), "CapEff") & (1ull << CAP_WAKE_ALARM)) != 0;
}

// The alarm timer a process holds, read back from the kernel's view of its descriptors.
struct Armed {
    int clock = -1;
    bool absolute = false;
    qint64 secondsLeft = -1;
};

Armed timerOf(qint64 pid) {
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
bool armedFor(qint64 pid, qint64 when) {
    const Armed armed = timerOf(pid);
    const qint64 left = when - QDateTime::currentSecsSinceEpoch();
    return armed.clock == ClockRealtimeAlarm && armed.absolute &&
           qAbs(armed.secondsLeft - left) <= 2;
}

// The wake helpers this test started, directly or through a wake timer.
QList<qint64> runningHelpers() {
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

QByteArray line(qint64 seconds) {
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
QStringList kdeWakeups() {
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

QString wakeup(int cookie, qint64 when) {
    return QStringLiteral("%1 at %2").arg(cookie).arg(when);
}

QList<QVariantList> kdeCalls(const QString& method) {
    return callsOf(Bus::Session, KdeName, KdePath, method);
}

QDateTime at(qint64 seconds) {
    // Any zone will do: the wake-up is the same instant.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, 9 * 60 * 60);
}

} // namespace

void WakeTimerTest::initTestCase() {
    QVERIFY2(onTestBuses(), "run under tests/services/with-test-buses");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY2(QFileInfo(Helper).isExecutable(), qPrintable(Helper));
}

void WakeTimerTest::cleanup() {
    m_mocks.stop();
    QTRY_COMPARE(runningHelpers(), QList<qint64>());
}

void WakeTimerTest::startKde(const QString& parameters) {
    m_mocks.start(Bus::Session, KdeName,
                  {QStringLiteral("-t"), qEnvironmentVariable("ORVANE_KDE_POWER_MOCK"),
                   QStringLiteral("-p"), parameters});
}

void WakeTimerTest::helperArmsTheAlarmClock() {
    if (!holdsWakeAlarm())
        QSKIP("setting a wake-up alarm takes CAP_WAKE_ALARM (run as root)");
    HelperRun helper;
    const qint64 first = inDays(30);
    QCOMPARE(helper.answer(line(first)), "ok " + line(first));
    QVERIFY(armedFor(helper.pid(), first));

    // A new line moves the same timer; it may come in pieces.
    const qint64 second = inDays(40);
    helper.process().write(line(second).left(4));
    QTest::qWait(50);
    QCOMPARE(helper.answer(line(second).mid(4)), "ok " + line(second));
    QVERIFY(armedFor(helper.pid(), second));

    // It never outlives its input.
    helper.process().closeWriteChannel();
    QVERIFY(helper.process().waitForFinished(5000));
    QCOMPARE(helper.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.process().exitCode(), 0);
}

void WakeTimerTest::helperRejectsBadLines_data() {
    QTest::addColumn<QByteArray>("bad");
    const QByteArray soon = line(inDays(20));
    QTest::addRow("empty") << QByteArray();
    QTest::addRow("letters") << QByteArray("tomorrow");
    QTest::addRow("a sign") << "+" + soon;
    QTest::addRow("negative") << QByteArray("-5");
    QTest::addRow("a space before") << " " + soon;
    QTest::addRow("a space after") << soon + " ";
    QTest::addRow("a carriage return") << soon + "\r";
    QTest::addRow("a fraction") << soon + ".5";
    QTest::addRow("13 digits") << QByteArray("1000000000000");
    QTest::addRow("a long line") << QByteArray(5000, '7');
    QTest::addRow("zero") << QByteArray("0");
    QTest::addRow("two days ago") << line(QDateTime::currentSecsSinceEpoch() - 2 * Day);
    QTest::addRow("two years ahead") << line(inDays(2 * 366));
}

void WakeTimerTest::helperRejectsBadLines() {
    QFETCH(QByteArray, bad);
    const bool capable = holdsWakeAlarm();
    HelperRun helper;
    const qint64 first = inDays(30);
    QVERIFY(helper.answer(line(first)).startsWith(capable ? "ok " : "error 1 "));

    // Said, and nothing changes: the timer stays, and the next line is heard.
    QVERIFY2(helper.answer(bad).startsWith("bad "), bad.left(40).constData());
    if (capable)
        QVERIFY(armedFor(helper.pid(), first));
    const qint64 second = inDays(31);
    QVERIFY(helper.answer(line(second)).startsWith(capable ? "ok " : "error 1 "));
    if (capable)
        QVERIFY(armedFor(helper.pid(), second));
}

void WakeTimerTest::helperKeepsOnlyWakeAlarm() {
    if (!holdsWakeAlarm())
        QSKIP("shows only where there are capabilities to drop (run as root)");
    HelperRun helper;
    QVERIFY(helper.answer(line(inDays(30))).startsWith("ok "));
    const quint64 wakeAlarm = 1ull << CAP_WAKE_ALARM;
    QCOMPARE(capabilities(helper.pid(), "CapPrm"), wakeAlarm);
    QCOMPARE(capabilities(helper.pid(), "CapEff"), wakeAlarm);
    QCOMPARE(capabilities(helper.pid(), "CapInh"), 0ull);
    QCOMPARE(capabilities(helper.pid(), "CapAmb"), 0ull);
    if (capabilities(getpid(), "CapEff") & (1ull << CAP_SETPCAP))
        QCOMPARE(capabilities(helper.pid(), "CapBnd"), wakeAlarm);
    QCOMPARE(statusField(helper.pid(), "NoNewPrivs"), QByteArray("1"));
}

void WakeTimerTest::wakesThroughTheHelper() {
    if (!holdsWakeAlarm())
        QSKIP("setting a wake-up alarm takes CAP_WAKE_ALARM (run as root)");
    Statuses statuses;
    auto timer = createLinuxWakeTimer({Helper.toStdString()});
    timer->setListener(statuses.listener());

    // No KDE on this bus: the helper, started for the wake-up.
    QCOMPARE(runningHelpers(), QList<qint64>());
    const qint64 first = inDays(30);
    timer->wakeAt(at(first));
    QTRY_COMPARE(statuses.text(), QStringList{QStringLiteral("can wake")});
    const QList<qint64> helpers = runningHelpers();
    QCOMPARE(helpers.size(), 1);
    QVERIFY(armedFor(helpers.first(), first));

    const qint64 second = inDays(31);
    timer->wakeAt(at(second));
    QTRY_VERIFY(armedFor(helpers.first(), second));
    QCOMPARE(runningHelpers(), helpers);

    // None is held open while no wake-up is wanted.
    timer->cancel();
    QTRY_COMPARE(runningHelpers(), QList<qint64>());
    timer->wakeAt(at(first));
    QTRY_COMPARE(runningHelpers().size(), 1);
    QTRY_VERIFY(armedFor(runningHelpers().first(), first));
    // A time passed wants no wake-up.
    timer->wakeAt(at(QDateTime::currentSecsSinceEpoch() - 60));
    QTRY_COMPARE(runningHelpers(), QList<qint64>());

    timer->wakeAt(at(second));
    QTRY_COMPARE(runningHelpers().size(), 1);
    // Gone with the wake timer, by the time it is.
    timer.reset();
    QCOMPARE(runningHelpers(), QList<qint64>());
    QCOMPARE(statuses.text(), QStringList{QStringLiteral("can wake")});
}

void WakeTimerTest::saysWhenNothingCanWake_data() {
    QTest::addColumn<QString>("kde");
    QTest::addColumn<QString>("helperIn"); // "": none; "open": a folder anyone may write;
                                           // "link": a link from a closed folder into one
    QTest::addRow("no KDE, no helper") << QString() << QString();
    QTest::addRow("a KDE without wake-ups, no helper")
        << QStringLiteral(R"({"old": true})") << QString();
    QTest::addRow("no KDE, a helper anyone may replace") << QString() << QStringLiteral("open");
    QTest::addRow("no KDE, a link to a helper anyone may replace")
        << QString() << QStringLiteral("link");
}

void WakeTimerTest::saysWhenNothingCanWake() {
    QFETCH(QString, kde);
    QFETCH(QString, helperIn);
    if (!kde.isEmpty())
        startKde(kde);
    QTemporaryDir dir;
    QTemporaryDir open;
    QString helper = dir.filePath(QStringLiteral("orvane-wake-helper"));
    if (helperIn == QLatin1String("open")) {
        QVERIFY(QFile::copy(Helper, helper));
        QVERIFY(chmod(qPrintable(dir.path()), 0777) == 0);
    } else if (helperIn == QLatin1String("link")) {
        const QString target = open.filePath(QStringLiteral("orvane-wake-helper"));
        QVERIFY(QFile::copy(Helper, target));
        QVERIFY(chmod(qPrintable(open.path()), 0777) == 0);
        QVERIFY(QFile::link(target, helper));
    }
    Statuses statuses;
    auto timer = createLinuxWakeTimer({helper.toStdString()});
    timer->setListener(statuses.listener());

    timer->wakeAt(at(inDays(30)));
    QTRY_COMPARE(statuses.text(), QStringList{CannotWake});
    // Said once, however often it is asked.
    timer->wakeAt(at(inDays(31)));
    QTest::qWait(300);
    QCOMPARE(statuses.text(), QStringList{CannotWake});
    QCOMPARE(runningHelpers(), QList<qint64>());
    chmod(qPrintable(dir.path()), 0700);
    chmod(qPrintable(open.path()), 0700);
}

void WakeTimerTest::wakesThroughKde() {
    startKde();
    Statuses statuses;
    auto timer = createLinuxWakeTimer({Helper.toStdString()});
    timer->setListener(statuses.listener());

    // Asked again before the first answer came: only the last stays.
    const qint64 first = inDays(30), second = inDays(31), third = inDays(32);
    timer->wakeAt(at(first));
    timer->wakeAt(at(second));
    QTRY_COMPARE(kdeWakeups(), QStringList{wakeup(2, second)});
    QCOMPARE(statuses.text(), QStringList{QStringLiteral("can wake")});
    const QList<QVariantList> asked = kdeCalls(QStringLiteral("scheduleWakeup"));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].size(), 3);
    // KDE would call back this connection at the wake-up.
    QCOMPARE(asked[1][0].toString(), QDBusConnection::sessionBus().baseService());
    QCOMPARE(asked[1][2].toULongLong(), qulonglong(second));

    // A new time: the old wake-up cleared, the new one asked; the same time asks nothing.
    timer->wakeAt(at(third));
    QTRY_COMPARE(kdeWakeups(), QStringList{wakeup(3, third)});
    timer->wakeAt(at(third));
    QTest::qWait(200);
    QCOMPARE(kdeCalls(QStringLiteral("scheduleWakeup")).size(), 3);

    timer->cancel();
    QTRY_COMPARE(kdeWakeups(), QStringList());
    timer->wakeAt(at(first));
    QTRY_COMPARE(kdeWakeups(), QStringList{wakeup(4, first)});
    // None stays behind the program.
    timer.reset();
    QCOMPARE(kdeWakeups(), QStringList());
    QCOMPARE(statuses.text(), QStringList{QStringLiteral("can wake")});
    // KDE needs no helper.
    QCOMPARE(runningHelpers(), QList<qint64>());
}

void WakeTimerTest::asksKdeAgainAfterItRestarted() {
    startKde();
    Statuses statuses;
    auto timer = createLinuxWakeTimer({});
    timer->setListener(statuses.listener());
    const qint64 first = inDays(30);
    timer->wakeAt(at(first));
    QTRY_COMPARE(kdeWakeups(), QStringList{wakeup(1, first)});

    // A new KDE knows nothing of the old one's wake-ups.
    m_mocks.stop(KdeName);
    startKde();
    QTRY_COMPARE(kdeWakeups(), QStringList{wakeup(1, first)});
    QTRY_COMPARE(statuses.text().constLast(), QStringLiteral("can wake"));
}

void WakeTimerTest::withoutTheCapability() {
    if (holdsWakeAlarm())
        QSKIP("holds CAP_WAKE_ALARM (tst_waketimer_without_capability runs this without it)");
    HelperRun helper;
    QCOMPARE(helper.answer(line(inDays(30))),
             QStringLiteral("error 1 timerfd_create: Operation not permitted"));

    Statuses statuses;
    auto timer = createLinuxWakeTimer({Helper.toStdString()});
    timer->setListener(statuses.listener());
    timer->wakeAt(at(inDays(30)));
    QTRY_COMPARE(statuses.text(), QStringList{NoCapability});
    helper.process().closeWriteChannel();
    QTRY_COMPARE(runningHelpers(), QList<qint64>());
}

QTEST_GUILESS_MAIN(WakeTimerTest)
#include "tst_waketimer.moc"
