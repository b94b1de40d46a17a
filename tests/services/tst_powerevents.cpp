// SPDX-License-Identifier: MIT
#include "DBusMocks.h"
#include "platform/PowerEvents.h"

#include <QtTest>

// logind's PrepareForSleep, sent by python-dbusmock's logind on the private system bus of
// with-test-buses, heard as the computer sleeping and waking.
class PowerEventsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hearsSleepAndWake();
    void hearsALogindThatCameLater();

private:
    DBusMocks m_mocks;
};

namespace {

const QString LogindName = QStringLiteral("org.freedesktop.login1");

int g_warnings = 0;
QtMessageHandler g_previousHandler = nullptr;

void recordPowerLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && qstrcmp(context.category, "orvane.power") == 0)
        ++g_warnings;
    g_previousHandler(type, context, text);
}

void prepareForSleep(bool start) {
    const QDBusMessage reply =
        callOn(Bus::System, LogindName, QStringLiteral("/org/freedesktop/login1"),
               QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
               {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                QStringLiteral("b"), QVariantList{start}});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
}

struct Heard {
    QList<PowerEvent> events;
    PowerEvents::Listener listener() {
        return [this](PowerEvent event) { events << event; };
    }
};

} // namespace

void PowerEventsTest::initTestCase() {
    QVERIFY2(onTestBuses(), "run under tests/services/with-test-buses");
    QVERIFY(QDBusConnection::systemBus().isConnected());
    g_previousHandler = qInstallMessageHandler(recordPowerLog);
}

void PowerEventsTest::init() {
    g_warnings = 0;
}

void PowerEventsTest::cleanup() {
    m_mocks.stop();
}

void PowerEventsTest::hearsSleepAndWake() {
    m_mocks.start(Bus::System, LogindName, {QStringLiteral("-t"), QStringLiteral("logind")});
    Heard heard;
    const auto power = createPowerEvents();
    power->setListener(heard.listener());

    prepareForSleep(true);
    QTRY_COMPARE(heard.events, QList<PowerEvent>{PowerEvent::Sleeping});
    prepareForSleep(false);
    QTRY_COMPARE(heard.events, (QList<PowerEvent>{PowerEvent::Sleeping, PowerEvent::Resumed}));
    QCOMPARE(g_warnings, 0);
}

void PowerEventsTest::hearsALogindThatCameLater() {
    Heard heard;
    const auto power = createPowerEvents();
    power->setListener(heard.listener());
    QTRY_COMPARE(g_warnings, 1);

    m_mocks.start(Bus::System, LogindName, {QStringLiteral("-t"), QStringLiteral("logind")});
    prepareForSleep(true);
    prepareForSleep(false);
    QTRY_COMPARE(heard.events, (QList<PowerEvent>{PowerEvent::Sleeping, PowerEvent::Resumed}));
    QCOMPARE(g_warnings, 1);
}

QTEST_GUILESS_MAIN(PowerEventsTest)
#include "tst_powerevents.moc"
