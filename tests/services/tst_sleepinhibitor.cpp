// SPDX-License-Identifier: MIT
#include "DBusMocks.h"
#include "platform/SleepInhibitor.h"

#include <QtTest>

// The Linux inhibitor against python-dbusmock on the private buses of with-test-buses: a
// desktop portal (portal_inhibit.py) and logind (dbusmock's own template), each there or not.
class SleepInhibitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void holdsThroughThePortal();
    void fallsBackToLogind_data();
    void fallsBackToLogind();
    void releasedWhileTheAnswerIsOnItsWay();
    void warnsOnceWhenNothingCanHold();
    void holdsAgainAfterThePortalRestarted();
    void holdsAgainOnceAServiceIsThere();

private:
    void startPortal(const QString& parameters = QStringLiteral("{}"));
    void startLogind();

    DBusMocks m_mocks;
};

namespace {

const QString Reason = QStringLiteral("アラームが設定されています");
const QString PortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString LogindName = QStringLiteral("org.freedesktop.login1");

// The calls of `method` on the portal mock's object at `path`.
QList<QVariantList> callsOf(const QString& path, const QString& method) {
    return ::callsOf(Bus::Session, PortalName, path, method);
}

// logind's inhibitors as "what who why mode" lines.
QStringList inhibitors() {
    const QDBusMessage reply =
        callOn(Bus::System, LogindName, QStringLiteral("/org/freedesktop/login1"),
               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
    QStringList lines;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {QStringLiteral("error: ") + reply.errorMessage()};
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        lines << QStringList{what, who, why, mode}.join(u' ');
    }
    list.endArray();
    return lines;
}

const QString RequestOne = PortalPath + QStringLiteral("/request/orvane/r1");

// What the inhibitor logged: its warnings, and the line that says what holds.
int g_warnings = 0;
QStringList g_held;
QtMessageHandler g_previousHandler = nullptr;

void recordPowerLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (qstrcmp(context.category, "orvane.power") == 0) {
        if (type == QtWarningMsg)
            ++g_warnings;
        else if (type == QtInfoMsg && text.contains(QStringLiteral("stays awake")))
            g_held << text.section(u' ', -1);
    }
    g_previousHandler(type, context, text);
}

} // namespace

void SleepInhibitorTest::initTestCase() {
    // Never the machine's own buses: with-test-buses gives private ones.
    QVERIFY2(onTestBuses(), "run under tests/services/with-test-buses");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::systemBus().isConnected());
    g_previousHandler = qInstallMessageHandler(recordPowerLog);
}

void SleepInhibitorTest::init() {
    g_warnings = 0;
    g_held.clear();
}

void SleepInhibitorTest::cleanup() {
    // The next test must not meet this one's services.
    m_mocks.stop();
}

void SleepInhibitorTest::startPortal(const QString& parameters) {
    m_mocks.start(Bus::Session, PortalName,
                  {QStringLiteral("-t"), qEnvironmentVariable("ORVANE_PORTAL_MOCK"),
                   QStringLiteral("-p"), parameters});
}

void SleepInhibitorTest::startLogind() {
    m_mocks.start(Bus::System, LogindName, {QStringLiteral("-t"), QStringLiteral("logind")});
}

void SleepInhibitorTest::holdsThroughThePortal() {
    startPortal();
    startLogind();
    const auto inhibitor = createSleepInhibitor();

    inhibitor->hold(Reason);
    inhibitor->hold(Reason);
    QTRY_COMPARE(callsOf(PortalPath, QStringLiteral("Inhibit")).size(), 1);
    const QVariantList call = callsOf(PortalPath, QStringLiteral("Inhibit")).constFirst();
    QCOMPARE(call.size(), 3);
    QCOMPARE(call[0].toString(), QString());
    QCOMPARE(call[1].toUInt(), 4u | 8u); // suspend and idle
    const auto options = qdbus_cast<QVariantMap>(call[2]);
    QCOMPARE(options.value(QStringLiteral("reason")).toString(), Reason);
    QTRY_COMPARE(g_held, QStringList{QStringLiteral("portal")});
    QCOMPARE(inhibitors(), QStringList());
    QCOMPARE(callsOf(RequestOne, QStringLiteral("Close")).size(), 0);

    // The program ends right after: the request must be closed by the time release returns.
    inhibitor->release();
    QCOMPARE(callsOf(RequestOne, QStringLiteral("Close")).size(), 1);
    QCOMPARE(g_warnings, 0);
}

void SleepInhibitorTest::fallsBackToLogind_data() {
    QTest::addColumn<bool>("portal");
    QTest::addRow("no portal") << false;
    QTest::addRow("the portal refuses") << true;
}

void SleepInhibitorTest::fallsBackToLogind() {
    QFETCH(bool, portal);
    if (portal)
        startPortal(QStringLiteral(R"({"fail": true})"));
    startLogind();
    const auto inhibitor = createSleepInhibitor();

    inhibitor->hold(Reason);
    // "idle" alone: logind then never stands in the way of a suspend asked for by hand.
    QTRY_COMPARE(inhibitors(),
                 QStringList{QStringLiteral("idle Orvane ") + Reason + QStringLiteral(" block")});
    QTRY_COMPARE(g_held, QStringList{QStringLiteral("logind")});
    if (portal)
        QCOMPARE(callsOf(PortalPath, QStringLiteral("Inhibit")).size(), 1);

    // logind drops the lock when the last copy of its descriptor closes.
    inhibitor->release();
    QTRY_COMPARE(inhibitors(), QStringList());
    QCOMPARE(g_warnings, 0);
}

void SleepInhibitorTest::releasedWhileTheAnswerIsOnItsWay() {
    startPortal(QStringLiteral(R"({"delay": 1.0})"));
    const auto inhibitor = createSleepInhibitor();

    inhibitor->hold(Reason);
    inhibitor->release();
    // Let go as soon as it comes.
    QTRY_COMPARE(callsOf(RequestOne, QStringLiteral("Close")).size(), 1);
    QCOMPARE(g_held, QStringList());
}

void SleepInhibitorTest::warnsOnceWhenNothingCanHold() {
    const auto inhibitor = createSleepInhibitor();

    inhibitor->hold(Reason);
    QTRY_COMPARE(g_warnings, 1);
    inhibitor->release();
    inhibitor->hold(Reason);
    QTest::qWait(500);
    QCOMPARE(g_warnings, 1);
    QCOMPARE(g_held, QStringList());
    inhibitor->release();
}

void SleepInhibitorTest::holdsAgainAfterThePortalRestarted() {
    startPortal();
    const auto inhibitor = createSleepInhibitor();
    inhibitor->hold(Reason);
    QTRY_COMPARE(g_held, QStringList{QStringLiteral("portal")});

    // The same portal still holds it.
    inhibitor->holdAgain();
    QTest::qWait(200);
    QCOMPARE(callsOf(PortalPath, QStringLiteral("Inhibit")).size(), 1);

    // A portal that restarted (while the computer slept) holds nothing: it is asked again, once
    // the inhibitor has heard of it.
    m_mocks.stop(PortalName);
    startPortal();
    QTRY_VERIFY(
        (inhibitor->holdAgain(), callsOf(PortalPath, QStringLiteral("Inhibit")).size() == 1));
    QTRY_COMPARE(g_held, (QStringList{QStringLiteral("portal"), QStringLiteral("portal")}));
    inhibitor->holdAgain();
    QTest::qWait(200);
    QCOMPARE(callsOf(PortalPath, QStringLiteral("Inhibit")).size(), 1);

    // What is let go is the new portal's request.
    inhibitor->release();
    QCOMPARE(callsOf(RequestOne, QStringLiteral("Close")).size(), 1);
    inhibitor->holdAgain();
    QTest::qWait(200);
    QCOMPARE(callsOf(PortalPath, QStringLiteral("Inhibit")).size(), 1);
    QCOMPARE(g_warnings, 0);
}

void SleepInhibitorTest::holdsAgainOnceAServiceIsThere() {
    const auto inhibitor = createSleepInhibitor();
    inhibitor->hold(Reason);
    QTRY_COMPARE(g_warnings, 1);

    startLogind();
    inhibitor->holdAgain();
    QTRY_COMPARE(g_held, QStringList{QStringLiteral("logind")});
    QCOMPARE(inhibitors(),
             QStringList{QStringLiteral("idle Orvane ") + Reason + QStringLiteral(" block")});
    inhibitor->release();
    QTRY_COMPARE(inhibitors(), QStringList());
    QCOMPARE(g_warnings, 1);
}

QTEST_GUILESS_MAIN(SleepInhibitorTest)
#include "tst_sleepinhibitor.moc"
