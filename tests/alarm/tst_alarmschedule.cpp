// SPDX-License-Identifier: MIT
#include "alarm/AlarmSchedule.h"

#include <QTest>
#include <QTimeZone>

using Slots = QList<QTime>; // an invalid QTime is an unset slot

namespace {

// A time's position in the list is its slot number, so an invalid time leaves a gap and does not
// move the later ones up.
AlarmSchedule scheduleOf(const Slots& times) {
    AlarmSchedule schedule;
    for (int i = 0; i < times.size(); ++i) {
        if (times[i].isValid())
            schedule.set(i, times[i]);
    }
    return schedule;
}

// A tick of the armed timer: whether it rings.
bool tick(AlarmSchedule& schedule, const QDateTime& now) {
    return schedule.takeDue(now, Passage::Ticking).rings;
}

} // namespace

// When the alarm rings and what the countdown says, without any window.
class TestAlarmSchedule : public QObject {
    Q_OBJECT

private slots:
    // Slots 0 and 2 hold the same minute, which must ring once for both and once more on the next
    // day.
    void ringsOncePerMinute() {
        AlarmSchedule schedule = scheduleOf({QTime(7, 30), {}, QTime(7, 30)});
        const QDate day(2031, 6, 2);
        QVERIFY(!tick(schedule, QDateTime(day, QTime(7, 29, 50))));
        QVERIFY(tick(schedule, QDateTime(day, QTime(7, 30, 0))));
        // Later ticks of the minute, and the second slot that holds it, stay quiet.
        for (int s : {10, 20, 50})
            QVERIFY(!tick(schedule, QDateTime(day, QTime(7, 30, s))));
        // The tick just after the minute has passed over nothing new, so it neither repeats the
        // ring nor makes up for one.
        QVERIFY(!tick(schedule, QDateTime(day, QTime(7, 31, 0))));
        // The next morning it rings again.
        QVERIFY(tick(schedule, QDateTime(day.addDays(1), QTime(7, 30, 0))));
    }

    // Ticks as the wall clock reads them in Berlin, each with whether it rings; the slot is
    // the second column.
    void skippedMinutes_data() {
        QTest::addColumn<QTime>("slot");
        QTest::addColumn<QList<QDateTime>>("ticks");
        QTest::addColumn<QList<bool>>("rings");
        // The zone matters for the summer time rows: there the wall clock jumps while the time
        // elapsed between ticks stays short.
        const QTimeZone berlin("Europe/Berlin");
        const auto at = [&](int y, int mo, int d, int h, int mi, int s) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin);
        };
        const auto june = [&](int h, int mi, int s) { return at(2031, 6, 2, h, mi, s); };
        QTest::addRow("on time") << QTime(7, 0) << QList{june(6, 59, 50), june(7, 0, 0)}
                                 << QList{false, true};
        // No tick falls within 07:00, yet the first one after it rings, and the one ten seconds
        // later does not ring again.
        QTest::addRow("forward over the minute")
            << QTime(7, 0) << QList{june(6, 59, 50), june(7, 1, 0), june(7, 1, 10)}
            << QList{false, true, false};
        // The tick comes 8 minutes 50 seconds after the slot and still rings. With the next row,
        // at 10 minutes 50 seconds, this brackets how late a ticking alarm may be.
        QTest::addRow("forward 9 minutes")
            << QTime(7, 0) << QList{june(6, 59, 50), june(7, 8, 50)} << QList{false, true};
        QTest::addRow("forward 11 minutes")
            << QTime(7, 0) << QList{june(6, 59, 50), june(7, 10, 50)} << QList{false, false};
        // The clock goes back 50 seconds, from 07:01:00 to 07:00:10, into a minute that has
        // already rung.
        QTest::addRow("backward into a rung minute")
            << QTime(7, 0) << QList{june(7, 0, 0), june(7, 1, 0), june(7, 0, 10), june(7, 0, 20)}
            << QList{true, false, false, false};
        // Here the clock goes back before the slot and reaches 07:00:00 a second time on the same
        // date; the minute stays rung.
        QTest::addRow("backward before the minute")
            << QTime(7, 0) << QList{june(7, 0, 0), june(7, 1, 0), june(6, 59, 0), june(7, 0, 0)}
            << QList{true, false, false, false};
        // The slot belongs to the date after the first tick's, and is 4 minutes 50 seconds past at
        // the second.
        QTest::addRow("over midnight")
            << QTime(0, 0) << QList{june(23, 59, 50), at(2031, 6, 3, 0, 4, 50)}
            << QList{false, true};
        // 02:00 CET is followed by 03:00 CEST.
        QTest::addRow("summer time skips the slot")
            << QTime(2, 30)
            << QList{at(2027, 3, 28, 1, 59, 50), at(2027, 3, 28, 3, 0, 0),
                     at(2027, 3, 28, 3, 0, 10)}
            << QList{false, true, false};
        // 03:00 CEST is followed by 02:00 CET: 02:30 comes twice.
        const QDateTime firstPass = at(2026, 10, 25, 2, 30, 0);
        // addSecs counts elapsed time, so an hour on from the first 02:30 the wall clock reads
        // 02:30 again.
        const QDateTime secondPass = firstPass.addSecs(3600);
        // Only the first 02:30 rings; the same wall clock time an hour later counts as the minute
        // already rung.
        QTest::addRow("summer time ends: the repeated hour")
            << QTime(2, 30)
            << QList{firstPass.addSecs(-10), firstPass, secondPass.addSecs(-10), secondPass,
                     secondPass.addSecs(10)}
            << QList{false, true, false, false, false};
    }

    void skippedMinutes() {
        QFETCH(QTime, slot);
        QFETCH(QList<QDateTime>, ticks);
        QFETCH(QList<bool>, rings);
        // One schedule takes all the ticks of a row, since what it remembers from earlier ticks
        // decides the later answers.
        AlarmSchedule schedule = scheduleOf({slot});
        QList<bool> rang;
        // The loop variable hides the tick() helper here, so takeDue() is called directly.
        for (const QDateTime& tick : ticks)
            rang << schedule.takeDue(tick, Passage::Ticking).rings;
        QCOMPARE(rang, rings);
    }

    // How the clock came to each tick decides what a minute it passed over becomes. A step is
    // "U", "T" or "S" (the tick's passage: unwatched, ticking, slept) or "W" (watched from
    // then on) with the time, "+" for the next day; what each tick hears is "ring", "-" or
    // the missed times.
    void passages_data() {
        QTest::addColumn<Slots>("times");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("heard");
        const Slots seven{QTime(7, 0)};
        // At 07:02:05 the minute 07:01 is over. Nobody was watching for it, so it neither rings
        // nor counts as missed.
        QTest::addRow("confirmed after its minute, unwatched")
            << Slots{QTime(7, 1)} << QStringList{"U 07:00:30", "U 07:02:05"}
            << QStringList{"-", "-"};
        // At 07:01:40 the slot's minute is still running, so even an unwatched tick rings.
        QTest::addRow("confirmed in its minute")
            << Slots{QTime(7, 1)} << QStringList{"U 07:00:30", "U 07:01:40"}
            << QStringList{"-", "ring"};
        // Watching from 07:08:00 leaves 07:05 behind: the tick at 07:08:10 stays quiet, though
        // 07:05 is recent enough to ring had the clock been ticking.
        QTest::addRow("passed before arming")
            << Slots{QTime(7, 5)} << QStringList{"U 07:00:40", "W 07:08:00", "T 07:08:10"}
            << QStringList{"-", "", "-"};
        // Three minutes late still rings; two hours late, in the next row, is reported as missed
        // instead.
        QTest::addRow("jumped over, recent")
            << seven << QStringList{"T 06:59:50", "T 07:03:00"} << QStringList{"-", "ring"};
        QTest::addRow("jumped over, long ago")
            << seven << QStringList{"T 06:59:50", "T 09:00:00"} << QStringList{"-", "07:00"};
        // After sleep a slot whose minute is over is missed even when only two minutes late, where
        // a ticking clock would ring.
        QTest::addRow("slept over, recent")
            << seven << QStringList{"T 06:59:50", "S 07:02:00"} << QStringList{"-", "07:00"};
        // The minute 07:00 is still running at 07:00:20, so waking from sleep does not stop it
        // from ringing.
        QTest::addRow("slept, woken within the minute")
            << seven << QStringList{"T 06:59:50", "S 07:00:20"} << QStringList{"-", "ring"};
        // The slots hold 07:30 before 06:00, but the missed times are expected earliest first.
        QTest::addRow("slept overnight over two times")
            << Slots{QTime(7, 30), QTime(6, 0)} << QStringList{"T 22:00:00", "S +09:00:00"}
            << QStringList{"-", "06:00 07:30"};
        // The last step passes over 07:00 again, going from 06:59 to 09:00, but that minute rang
        // at the first step.
        QTest::addRow("a rung minute is not missed again")
            << seven << QStringList{"T 07:00:00", "T 06:59:00", "T 09:00:00"}
            << QStringList{"ring", "-", "-"};
        // A clock set right again after a wrong jump: the alarm rings at its real minute.
        QTest::addRow("missed, then the clock comes back")
            << seven << QStringList{"T 06:59:50", "T 09:00:00", "T 06:59:50", "T 07:00:00"}
            << QStringList{"-", "07:00", "-", "ring"};
    }

    void passages() {
        QFETCH(Slots, times);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, heard);
        AlarmSchedule schedule = scheduleOf(times);
        const QDate day(2031, 6, 2);
        QStringList result;
        for (const QString& step : steps) {
            // Skips the letter and the space after it: "S +09:00:00" leaves "+09:00:00", which is
            // 09:00 on 3 June.
            QString at = step.mid(2);
            const bool nextDay = at.startsWith(u'+');
            const QDateTime now(nextDay ? day.addDays(1) : day,
                                QTime::fromString(nextDay ? at.mid(1) : at, "hh:mm:ss"));
            // watchFrom() yields nothing to hear; the empty string keeps the results in step with
            // the expected list.
            if (step[0] == u'W') {
                schedule.watchFrom(now);
                result << QString();
                continue;
            }
            // Any letter other than U, T and W is taken as slept.
            const Passage passage = step[0] == u'U'   ? Passage::Unwatched
                                    : step[0] == u'T' ? Passage::Ticking
                                                      : Passage::Slept;
            const DueAlarms due = schedule.takeDue(now, passage);
            QStringList missed;
            for (const QTime& time : due.missed)
                missed << time.toString("hh:mm");
            // A ring hides missed times: a step that had both would read "ring".
            result << (due.rings          ? QStringLiteral("ring")
                       : missed.isEmpty() ? "-"
                                          : missed.join(' '));
        }
        QCOMPARE(result, heard);
    }

    void nextAlarm_data() {
        QTest::addColumn<Slots>("times");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("days"); // -1: none
        QTest::addColumn<QTime>("at");
        const QTime none;
        QTest::addRow("none") << Slots{none, none, none} << QTime(12, 0) << -1 << QTime();
        QTest::addRow("later today")
            << Slots{{7, 0}, {13, 0}, none} << QTime(12, 0, 40) << 0 << QTime(13, 0);
        // Both times are behind 12:00, so the earlier one, 07:00 in the second slot, comes first
        // tomorrow.
        QTest::addRow("all passed")
            << Slots{{9, 0}, {7, 0}, none} << QTime(12, 0) << 1 << QTime(7, 0);
        // One millisecond into 12:00 is enough for the slot to move to the next day.
        QTest::addRow("its own minute has begun")
            << Slots{{12, 0}, none, none} << QTime(12, 0, 0, 1) << 1 << QTime(12, 0);
        QTest::addRow("a second before")
            << Slots{{12, 0}, none, none} << QTime(11, 59, 59) << 0 << QTime(12, 0);
    }

    void nextAlarm() {
        QFETCH(Slots, times);
        QFETCH(QTime, now);
        QFETCH(int, days);
        QFETCH(QTime, at);
        const QDate day(2031, 6, 2);
        const auto next = scheduleOf(times).nextAlarm(QDateTime(day, now));
        // Checked before the time itself: a row with -1 days expects no alarm at all, and then
        // there is nothing to compare.
        QCOMPARE(next.has_value(), days >= 0);
        if (next)
            QCOMPARE(*next, QDateTime(day.addDays(days), at));
    }

    void setKeepsTheMinuteOnly() {
        AlarmSchedule schedule;
        QVERIFY(schedule.isEmpty());
        // The 42 seconds and 7 milliseconds must be dropped, leaving 06:15.
        schedule.set(1, QTime(6, 15, 42, 7));
        QCOMPARE(schedule.slot(1), QTime(6, 15));
        QVERIFY(!schedule.isEmpty());
        schedule.clear(1);
        QVERIFY(schedule.isEmpty());
        QCOMPARE(schedule.slot(1), std::nullopt);
    }

    // Each row is counted from 12:00:40, the time countdown() passes in.
    void countdown_data() {
        QTest::addColumn<Slots>("times");
        QTest::addColumn<int>("minutes"); // -1: no countdown
        const QTime none;
        QTest::addRow("none") << Slots{none, none, none} << -1;
        // Whole minutes, from 12:00 to 13:30; the 40 seconds already gone take nothing off.
        QTest::addRow("one ahead") << Slots{{13, 30}, none, none} << 90;
        // 11:30 was 30 minutes ago, so it comes again in 1440 - 30 = 1410 minutes.
        QTest::addRow("one passed") << Slots{none, {11, 30}, none} << 1410;
        QTest::addRow("one now") << Slots{{12, 0}, none, none} << 0;
        QTest::addRow("two around") << Slots{{7, 0}, none, {18, 0}} << 360;
        // Tomorrow's 07:00 is the nearer: 1440 - 300 = 1140 minutes.
        QTest::addRow("two passed") << Slots{{7, 0}, {9, 0}, none} << 1140;
        QTest::addRow("two ahead") << Slots{{14, 0}, {13, 0}, none} << 60;
        QTest::addRow("two, one now") << Slots{{7, 0}, {12, 0}, none} << 0;
        QTest::addRow("three mixed") << Slots{{7, 0}, {13, 0}, {18, 0}} << 60;
        QTest::addRow("three passed") << Slots{{9, 0}, {8, 0}, {7, 0}} << 1140;
        QTest::addRow("three ahead, one now") << Slots{{12, 0}, {13, 0}, {18, 0}} << 0;
        // With one time passed, one now and one ahead, the one ahead is expected: 18:00 is 360
        // minutes away. The other rows with a time at 12:00 expect 0.
        QTest::addRow("three mixed, one now") << Slots{{7, 0}, {12, 0}, {18, 0}} << 360;
        QTest::addRow("three mixed, none ahead") << Slots{{7, 0}, {8, 0}, {12, 0}} << 0;
    }

    void countdown() {
        QFETCH(Slots, times);
        QFETCH(int, minutes);
        const auto until = scheduleOf(times).minutesUntilNext(QTime(12, 0, 40));
        // An empty result becomes -1, the column's mark for no countdown.
        QCOMPARE(until.value_or(-1), minutes);
    }
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestAlarmSchedule)
#include "tst_alarmschedule.moc"
