#include "alarm/AlarmSchedule.h"
#include "alarm/WallClockTicker.h"

#include "FakeClock.h"

#include <QTest>

using Slots = QList<QTime>; // an invalid QTime is an unset slot

namespace {

AlarmSchedule scheduleOf(const Slots& times) {
    AlarmSchedule schedule;
    for (int i = 0; i < times.size(); ++i) {
        if (times[i].isValid())
            schedule.set(i, times[i]);
    }
    return schedule;
}

} // namespace

// The alarm's model without any window: when it rings and what the countdown says.
class TestAlarm : public QObject {
    Q_OBJECT

private slots:
    void ringsOncePerMinute() {
        AlarmSchedule schedule = scheduleOf({QTime(7, 30), {}, QTime(7, 30)});
        QVERIFY(!schedule.takeDue(QTime(7, 29, 50)));
        QVERIFY(schedule.takeDue(QTime(7, 30, 0)));
        // Later ticks of the minute, and the second slot that holds it, stay quiet.
        for (int s : {10, 20, 50})
            QVERIFY(!schedule.takeDue(QTime(7, 30, s)));
        QVERIFY(!schedule.takeDue(QTime(7, 31, 0)));
        // The next morning it rings again.
        QVERIFY(schedule.takeDue(QTime(7, 30, 0)));
    }

    void setKeepsTheMinuteOnly() {
        AlarmSchedule schedule;
        QVERIFY(schedule.isEmpty());
        schedule.set(1, QTime(6, 15, 42, 7));
        QCOMPARE(schedule.slot(1), QTime(6, 15));
        QVERIFY(!schedule.isEmpty());
        schedule.clear(1);
        QVERIFY(schedule.isEmpty());
        QCOMPARE(schedule.slot(1), std::nullopt);
    }

    void countdown_data() {
        QTest::addColumn<Slots>("times");
        QTest::addColumn<int>("minutes"); // -1: no countdown
        const QTime none;
        QTest::addRow("none") << Slots{none, none, none} << -1;
        QTest::addRow("one ahead") << Slots{{13, 30}, none, none} << 90;
        QTest::addRow("one passed") << Slots{none, {11, 30}, none} << 1410;
        QTest::addRow("one now") << Slots{{12, 0}, none, none} << 0;
        QTest::addRow("two around") << Slots{{7, 0}, none, {18, 0}} << 360;
        QTest::addRow("two passed") << Slots{{7, 0}, {9, 0}, none} << 1140;
        QTest::addRow("two ahead") << Slots{{14, 0}, {13, 0}, none} << 60;
        QTest::addRow("two, one now") << Slots{{7, 0}, {12, 0}, none} << 0;
        QTest::addRow("three mixed") << Slots{{7, 0}, {13, 0}, {18, 0}} << 60;
        QTest::addRow("three passed") << Slots{{9, 0}, {8, 0}, {7, 0}} << 1140;
        QTest::addRow("three ahead, one now") << Slots{{12, 0}, {13, 0}, {18, 0}} << 0;
        QTest::addRow("three mixed, one now") << Slots{{7, 0}, {12, 0}, {18, 0}} << 360;
        QTest::addRow("three mixed, none ahead") << Slots{{7, 0}, {8, 0}, {12, 0}} << 0;
    }

    void countdown() {
        QFETCH(Slots, times);
        QFETCH(int, minutes);
        const auto until = scheduleOf(times).minutesUntilNext(QTime(12, 0, 40));
        QCOMPARE(until.value_or(-1), minutes);
    }

    void ticksOnTheTenSecondMarks_data() {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("justTicked");
        QTest::addColumn<int>("delay");
        QTest::addRow("armed mid-period") << QTime(7, 29, 53, 500) << false << 6520;
        QTest::addRow("armed just before a mark") << QTime(7, 29, 59, 900) << false << 120;
        QTest::addRow("on time") << QTime(7, 30, 0, 20) << true << 10000;
        QTest::addRow("a little late") << QTime(7, 30, 0, 300) << true << 9720;
        QTest::addRow("a little early") << QTime(7, 30, 0, 10) << true << 10010;
        QTest::addRow("after a clock jump") << QTime(9, 0, 4, 20) << true << 6000;
    }

    void ticksOnTheTenSecondMarks() {
        QFETCH(QTime, now);
        QFETCH(bool, justTicked);
        QFETCH(int, delay);
        QCOMPARE(WallClockTicker::msecsToNextTick(QDateTime(QDate(2031, 6, 2), now), justTicked),
                 delay);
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

QTEST_GUILESS_MAIN(TestAlarm)
#include "tst_alarm.moc"
