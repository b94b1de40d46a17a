// SPDX-License-Identifier: MIT
#include "platform/TerminationSignals.h"

#include <QThread>
#include <QtTest>

#include <csignal>

// Each signal that asks the program to end reaches the handler on the main thread, through
// the event loop, as often as it comes.
class EndSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signalReachesTheHandler_data();
    void signalReachesTheHandler();

private:
    int m_calls = 0;
    bool m_onMainThread = true;
};

void EndSignalsTest::initTestCase() {
    // A test started in the background of a script inherits SIGINT ignored, which the program
    // rightly keeps: this test wants all three.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    whenAskedToEnd([this] {
        ++m_calls;
        m_onMainThread = m_onMainThread && QThread::currentThread() == thread();
    });
}

void EndSignalsTest::signalReachesTheHandler_data() {
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

void EndSignalsTest::signalReachesTheHandler() {
    QFETCH(int, signal);
    m_calls = 0;
    // From another thread, as a signal may land on any of them.
    QThread* sender = QThread::create([signal] { ::kill(::getpid(), signal); });
    sender->start();
    sender->wait();
    delete sender;
    QTRY_COMPARE(m_calls, 1);
    QVERIFY(m_onMainThread);
}

QTEST_GUILESS_MAIN(EndSignalsTest)
#include "tst_endsignals.moc"
