// SPDX-License-Identifier: MIT
#include "alarm/WallClockTicker.h"

#include "FakeClock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The armed timer's ticks on the wall clock's ten-second marks.
class TestWallClockTicker : public QObject {
    Q_OBJECT

private slots:
    void ticksOnTheTenSecondMarks_data() {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("justTicked");
        QTest::addColumn<int>("delay");
        QTest::addRow("armed mid-period") << QTime(7, 29, 53, 500) << false << 6502;
        QTest::addRow("armed just before a mark") << QTime(7, 29, 59, 900) << false << 102;
        QTest::addRow("on time") << QTime(7, 30, 0, 2) << true << 10000;
        QTest::addRow("a little late") << QTime(7, 30, 0, 300) << true << 9702;
        QTest::addRow("a little early") << QTime(7, 30, 0, 1) << true << 10001;
        QTest::addRow("after a clock jump") << QTime(9, 0, 4, 2) << true << 6000;
    }

    void ticksOnTheTenSecondMarks() {
        QFETCH(QTime, now);
        QFETCH(bool, justTicked);
        QFETCH(int, delay);
        QCOMPARE(WallClockTicker::msecsToNextTick(
                     QDateTime(QDate(2031, 6, 2), now).toMSecsSinceEpoch(), justTicked),
                 delay);
    }

    void ticksJustPastTheMarkNeverBefore() {
        FakeClock clock;
        clock.time = QDateTime(QDate(2031, 6, 2), QTime(7, 29, 59, 997));
        WallClockTicker ticker(clock);
        QSignalSpy ticks(&ticker, &WallClockTicker::ticked);
        ticker.start();
        auto* timer = ticker.findChild<QTimer*>(QStringLiteral("Timer1"));
        const auto fireAt = [&](int m, int s, int ms) {
            clock.time = QDateTime(QDate(2031, 6, 2), QTime(7, m, s, ms));
            QMetaObject::invokeMethod(timer, "timeout");
        };
        // Woken 3 ms before the mark, the timers' clock and the wall's being apart: no tick.
        fireAt(29, 59, 997);
        QCOMPARE(ticks.count(), 0);
        QCOMPARE(timer->interval(), 5);
        fireAt(30, 0, 2);
        QCOMPARE(ticks.count(), 1);
        // A tick that cannot ring waits the whole way: a little late at worst, never early, so
        // that it wakes the program once.
        QCOMPARE(timer->interval(), 10000);
        for (int s = 10; s <= 40; s += 10) {
            // Each ends 10 ms late, as the kernel may make a long wait.
            fireAt(30, s, 12);
            QCOMPARE(timer->interval(), 9990);
        }
        fireAt(30, 50, 12);
        QCOMPARE(ticks.count(), 6);
        // The minute's first tick can ring: its wait is asked short by what the last was late.
        QCOMPARE(timer->interval(), 9980);
        // That one ends 12 ms early: no tick, and a short wait to the mark.
        fireAt(30, 59, 990);
        QCOMPARE(ticks.count(), 6);
        QCOMPARE(timer->interval(), 12);
        fireAt(31, 0, 2);
        QCOMPARE(ticks.count(), 7);
        QCOMPARE(timer->interval(), 10000);
    }

    void startingTwiceKeepsTheTicks() {
        FakeClock clock;
        WallClockTicker ticker(clock);
        QVERIFY(!ticker.isActive());
        ticker.start();
        QVERIFY(ticker.isActive());
        auto* timer = ticker.findChild<QTimer*>(QStringLiteral("Timer1"));
        const int id = timer->timerId();
        clock.advance(3);
        ticker.start();
        QCOMPARE(timer->timerId(), id);
    }
};

QTEST_GUILESS_MAIN(TestWallClockTicker)
#include "tst_wallclockticker.moc"
