// SPDX-License-Identifier: MIT
#include "platform/SleepInhibitor.h"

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

private:
    enum class Bus { Session, System };
    void startMock(Bus bus, const QString& name, const QStringList& arguments);
    void startPortal(const QString& parameters = QStringLiteral("{}"));
    void startLogind();

    std::vector<std::unique_ptr<QProcess>> m_mocks;
};

namespace {

const QString Reason = QStringLiteral("アラームが設定されています");
const QString PortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString LogindName = QStringLiteral("org.freedesktop.login1");
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

QDBusConnection busOf(bool system) {
    return system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

bool hasName(bool system, const QString& name) {
    return busOf(system).interface()->isServiceRegistered(name);
}

QDBusMessage callOn(QDBusConnection bus, const QString& service, const QString& path,
                    const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call);
}

// The arguments of each call of `method` on a mock's object, as the mock logged them.
QList<QVariantList> callsOf(const QString& path, const QString& method) {
    const QDBusMessage reply = callOn(QDBusConnection::sessionBus(), PortalName, path,
                                      MockInterface, QStringLiteral("GetMethodCalls"), {method});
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

// logind's inhibitors as "what who why mode" lines.
QStringList inhibitors() {
    const QDBusMessage reply =
        callOn(QDBusConnection::systemBus(), LogindName, QStringLiteral("/org/freedesktop/login1"),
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
        else if (type == QtInfoMsg)
            g_held << text.section(u' ', -1);
    }
    g_previousHandler(type, context, text);
}

} // namespace

void SleepInhibitorTest::initTestCase() {
    // Never the machine's own buses: with-test-buses gives private ones.
    QVERIFY2(qEnvironmentVariableIsSet("ORVANE_TEST_PYTHON") &&
                 qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS"),
             "run under tests/services/with-test-buses");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    QVERIFY(QDBusConnection::systemBus().isConnected());
    g_previousHandler = qInstallMessageHandler(recordPowerLog);
}

void SleepInhibitorTest::init() {
    g_warnings = 0;
    g_held.clear();
}

void SleepInhibitorTest::cleanup() {
    for (const auto& mock : m_mocks) {
        mock->terminate();
        mock->waitForFinished(5000);
    }
    m_mocks.clear();
    // The next test must not meet this one's services.
    QTRY_VERIFY(!hasName(false, PortalName) && !hasName(true, LogindName));
}

void SleepInhibitorTest::startMock(Bus bus, const QString& name, const QStringList& arguments) {
    auto mock = std::make_unique<QProcess>();
    mock->setProcessChannelMode(QProcess::ForwardedChannels);
    mock->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const bool system = bus == Bus::System;
    mock->start(qEnvironmentVariable("ORVANE_TEST_PYTHON"),
                QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                            system ? QStringLiteral("--system") : QStringLiteral("--session")} +
                    arguments);
    QVERIFY2(mock->waitForStarted(), qPrintable(mock->errorString()));
    m_mocks.push_back(std::move(mock));
    QTRY_VERIFY_WITH_TIMEOUT(hasName(system, name), 20000);
}

void SleepInhibitorTest::startPortal(const QString& parameters) {
    startMock(Bus::Session, PortalName,
              {QStringLiteral("-t"), qEnvironmentVariable("ORVANE_PORTAL_MOCK"),
               QStringLiteral("-p"), parameters});
}

void SleepInhibitorTest::startLogind() {
    startMock(Bus::System, LogindName, {QStringLiteral("-t"), QStringLiteral("logind")});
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

QTEST_GUILESS_MAIN(SleepInhibitorTest)
#include "tst_sleepinhibitor.moc"
