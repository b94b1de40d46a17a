// SPDX-License-Identifier: MIT
#include "WakeTimerSupport.h"
#include "platform/linux/LinuxWakeTimer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <pwd.h>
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

using namespace wakesupport;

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
    // The helper's answer comes after it is armed, and a report still queued goes with the timer.
    QTRY_COMPARE(statuses.text(), QStringList{QStringLiteral("can wake")});
    // Gone with the wake timer, by the time it is.
    timer.reset();
    QCOMPARE(runningHelpers(), QList<qint64>());
}

void WakeTimerTest::saysWhenNothingCanWake_data() {
    QTest::addColumn<QString>("kde");
    QTest::addColumn<QString>("helperIn"); // "": none; "open": a folder anyone may write;
                                           // "link": a link from a closed folder into one;
                                           // "group": a folder its group may write;
                                           // "theirs": another user's helper
    QTest::addColumn<QString>("why");      // in the log
    QTest::addRow("no KDE, no helper") << QString() << QString() << QStringLiteral("not found");
    QTest::addRow("a KDE without wake-ups, no helper")
        << QStringLiteral(R"({"old": true})") << QString() << QStringLiteral("not found");
    QTest::addRow("no KDE, a helper anyone may replace")
        << QString() << QStringLiteral("open") << QStringLiteral("may be changed by anyone");
    QTest::addRow("no KDE, a link to a helper anyone may replace")
        << QString() << QStringLiteral("link") << QStringLiteral("may be changed by anyone");
    QTest::addRow("no KDE, a helper its group may replace")
        << QString() << QStringLiteral("group") << QStringLiteral("may be changed by its group");
    QTest::addRow("no KDE, another user's helper")
        << QString() << QStringLiteral("theirs") << QStringLiteral("belongs to user ");
}

void WakeTimerTest::saysWhenNothingCanWake() {
    QFETCH(QString, kde);
    QFETCH(QString, helperIn);
    QFETCH(QString, why);
    const passwd* nobody = getpwnam("nobody");
    if (helperIn == QLatin1String("theirs") && (geteuid() != 0 || !nobody))
        QSKIP("giving a file to another user (nobody) takes root");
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
    } else if (helperIn == QLatin1String("group")) {
        QVERIFY(QFile::copy(Helper, helper));
        QVERIFY(chmod(qPrintable(dir.path()), 02775) == 0);
    } else if (helperIn == QLatin1String("theirs")) {
        QVERIFY(QFile::copy(Helper, helper));
        QVERIFY(chown(qPrintable(helper), nobody->pw_uid, gid_t(-1)) == 0);
    }
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^cannot wake the computer.*") +
                                            QRegularExpression::escape(why)));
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
    // KDE holds the wake-up a moment before its answer reaches this side.
    QTRY_COMPARE(statuses.text(), QStringList{QStringLiteral("can wake")});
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
