// SPDX-License-Identifier: MIT
#include "ModelHarness.h"
#include "TestFiles.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(AlarmStatus::Kind)

namespace {

// An armed alarm on fakes, its clock at `h`:`m` of the fake clock's day.
struct Armed : ModelHarness {
    Armed(QList<QTime> times, int h, int m, int s = 0) {
        for (int i = 0; i < times.size(); ++i)
            alarm().setSlot(i, times[i]);
        clock.set(h, m, s);
        alarm().arm(Arming::AtStart);
    }
    // The fake clock's day, `days` on, at `h`:`m`.
    QDateTime at(int days, int h, int m) const {
        return QDateTime(clock.time.date().addDays(days), QTime(h, m));
    }
    void tickAt(int h, int m, int s = 0) {
        clock.set(h, m, s);
        tick();
    }
    void sleepUntil(int h, int m, int s = 0) {
        powerEvents.send(PowerEvent::Sleeping);
        clock.set(h, m, s);
        powerEvents.send(PowerEvent::Resumed);
    }
};

} // namespace

// The alarm and the computer's sleep: the wake-up before each alarm, what a resume does, and
// alarms that sleep or a jumping clock made miss.
class TestWake : public QObject {
    Q_OBJECT

private slots:
    // About a minute before the next alarm, in UTC; asked again only when it moves.
    void wakeFollowsTheNextAlarm() {
        ModelHarness h;
        const auto at = [&](int days, int hh, int mm) {
            return QDateTime(h.clock.time.date().addDays(days), QTime(hh, mm));
        };
        h.alarm().setSlot(0, QTime(7, 30));
        QVERIFY(h.wakeTimer.asked.isEmpty()); // not armed: nothing to wake for
        h.alarm().arm(Arming::AtStart);
        QCOMPARE(h.wakeTimer.asked, QList{at(1, 7, 29)});
        QCOMPARE(h.wakeTimer.asked[0].timeSpec(), Qt::UTC);
        h.clock.set(12, 0, 10);
        h.tick();
        h.alarm().arm(Arming::AtStart);
        QCOMPARE(h.wakeTimer.asked.size(), 1);

        h.alarm().setSlot(1, QTime(13, 0));
        QCOMPARE(h.wakeTimer.asked.last(), at(0, 12, 59));
        h.alarm().clearSlot(1);
        QCOMPARE(h.wakeTimer.asked.last(), at(1, 7, 29));
        QCOMPARE(h.wakeTimer.cancels, 0);
        h.alarm().clearSlot(0);
        QCOMPARE(h.wakeTimer.cancels, 1);
        QVERIFY(!h.wakeTimer.pending);
        QCOMPARE(h.wakeTimer.asked.size(), 3);
    }

    // Once the alarm rings, the wake-up goes on to its next day.
    void wakeMovesOnOnceRung() {
        Armed h({QTime(12, 5)}, 12, 0);
        QCOMPARE(h.wakeTimer.pending.value_or(QDateTime()), h.at(0, 12, 4));
        // Within the minute before, at the minute itself: a suspend may still come before it.
        h.tickAt(12, 4, 10);
        QCOMPARE(h.wakeTimer.pending.value_or(QDateTime()), h.at(0, 12, 5));
        h.tickAt(12, 5, 0);
        QVERIFY(h.alarm().isPlaying());
        QCOMPARE(h.wakeTimer.pending.value_or(QDateTime()), h.at(1, 12, 4));
    }

    // Summer-time nights: the wake-up comes a minute before the instant the tick rings, and
    // the tick rings there whether the computer stayed awake or slept until the wake-up. The
    // clock reads local time in the zone from `armed` (an instant in UTC where the local time
    // comes twice); `asleep` is when the computer sleeps, none for awake.
    void summerTimeNights_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("armed");
        QTest::addColumn<QTime>("slot");
        QTest::addColumn<QTime>("asleep");
        QTest::addColumn<QDateTime>("wake"); // UTC
        const auto utc = [](int mo, int d, int h, int m) {
            return QDateTime(QDate(2026, mo, d), QTime(h, m), Qt::UTC);
        };
        const auto evening = [](int mo, int d) {
            return QDateTime(QDate(2026, mo, d), QTime(22, 0));
        };
        const QByteArray berlin = "Europe/Berlin";
        const QByteArray newYork = "America/New_York";
        const QTime awake;
        const QTime eleven(23, 0);
        // 02:00 is followed by 03:00: the skipped slot rings at 03:00.
        QTest::addRow("Berlin, skipped, awake")
            << berlin << evening(3, 28) << QTime(2, 30) << awake << utc(3, 29, 0, 59);
        QTest::addRow("Berlin, skipped, asleep")
            << berlin << evening(3, 28) << QTime(2, 30) << eleven << utc(3, 29, 0, 59);
        QTest::addRow("Berlin, start of the skip")
            << berlin << evening(3, 28) << QTime(2, 0) << eleven << utc(3, 29, 0, 59);
        QTest::addRow("New York, skipped, awake")
            << newYork << evening(3, 7) << QTime(2, 30) << awake << utc(3, 8, 6, 59);
        QTest::addRow("New York, skipped, asleep")
            << newYork << evening(3, 7) << QTime(2, 30) << eleven << utc(3, 8, 6, 59);
        // 03:00 is followed by 02:00 (in New York 02:00 by 01:00): the first pass rings.
        QTest::addRow("Berlin, repeated, awake")
            << berlin << evening(10, 24) << QTime(2, 30) << awake << utc(10, 25, 0, 29);
        QTest::addRow("Berlin, repeated, asleep")
            << berlin << evening(10, 24) << QTime(2, 30) << eleven << utc(10, 25, 0, 29);
        QTest::addRow("New York, repeated, asleep")
            << newYork << evening(10, 31) << QTime(1, 30) << eleven << utc(11, 1, 5, 29);
        // Armed after the first pass: the second is the one that rings.
        QTest::addRow("Berlin, armed between the passes")
            << berlin << utc(10, 25, 0, 45) << QTime(2, 30) << awake << utc(10, 25, 1, 29);
    }

    void summerTimeNights() {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, armed);
        QFETCH(QTime, slot);
        QFETCH(QTime, asleep);
        QFETCH(QDateTime, wake);
        const QTimeZone tz(zone);
        ModelHarness h;
        h.clock.time = armed.timeSpec() == Qt::UTC ? armed.toTimeZone(tz)
                                                   : QDateTime(armed.date(), armed.time(), tz);
        h.alarm().setSlot(0, slot);
        h.alarm().arm(Arming::AtStart);
        QCOMPARE(h.wakeTimer.pending.value_or(QDateTime()), wake);
        QSignalSpy missed(&h.alarm(), &Alarm::missedAlarms);
        QDateTime rang;
        for (int i = 0; i < 8 * 360 && !rang.isValid(); ++i) {
            h.clock.advance(10);
            if (asleep.isValid() && h.clock.time.time() == asleep) {
                h.tick();
                h.powerEvents.send(PowerEvent::Sleeping);
                QCOMPARE(h.wakeTimer.pending.value_or(QDateTime()), wake);
                h.clock.time = wake.toTimeZone(tz);
                h.powerEvents.send(PowerEvent::Resumed);
                QVERIFY(!h.alarm().isPlaying());
                continue;
            }
            h.tick();
            if (h.alarm().isPlaying())
                rang = h.clock.time;
        }
        QCOMPARE(rang.toUTC(), wake.addSecs(60));
        QCOMPARE(missed.size(), 0);
        // Then on to the next day's slot, not to the hour's second pass.
        const QDateTime tomorrow(rang.date().addDays(1), slot, tz);
        QCOMPARE(h.wakeTimer.pending.value_or(QDateTime()), tomorrow.addSecs(-60).toUTC());
    }

    void endingCancelsTheWake() {
        Armed h({QTime(7, 30)}, 12, 0);
        QVERIFY(h.wakeTimer.pending);
        h.model.reset();
        QVERIFY(!h.wakeTimer.pending);
        QVERIFY(!h.sleepInhibitor.held);
    }

    // Asleep over an alarm: said at once when the computer is back, not rung hours late; the
    // next alarm rings on time, and the row stays until the person has seen it.
    void missedWhileAsleep() {
        Armed h({QTime(7, 30), QTime(9, 30)}, 6, 0);
        QSignalSpy ticks(&h.alarm(), &Alarm::ticked);
        QSignalSpy missed(&h.alarm(), &Alarm::missedAlarms);
        h.tickAt(6, 0, 10);
        const int probes = h.sound.probes;
        h.sleepUntil(9, 15, 3);
        QCOMPARE(ticks.size(), 2); // at once, not at the next mark
        QCOMPARE(ticks.last()[0].value<AlarmTick>().minute, QTime(9, 15));
        QVERIFY(!h.alarm().isPlaying());
        QCOMPARE(missed.size(), 1);
        const AlarmStatus status = h.alarm().status();
        QCOMPARE(status.kind, AlarmStatus::Kind::Missed);
        QCOMPARE(status.missed, QList{QTime(7, 30)});
        QVERIFY(status.because == MissedBecause::Sleep);
        QVERIFY(h.sound.probes > probes); // sound servers restart on resume
        QCOMPARE(h.sleepInhibitor.heldAgain, 1);
        QCOMPARE(h.wakeTimer.pending.value_or(QDateTime()), h.at(0, 9, 29));

        h.tickAt(9, 29, 50);
        QVERIFY(!h.alarm().isPlaying());
        h.tickAt(9, 30, 0);
        QVERIFY(h.alarm().isPlaying());
        QCOMPARE(missed.size(), 1);
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::Missed);
        h.alarm().dismissMissed();
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::None);
    }

    // What waking does, by how the alarm stood and how long the computer slept.
    void resume_data() {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("saidSleeping");
        QTest::addColumn<QTime>("woken");
        QTest::addColumn<bool>("rings");
        QTest::addColumn<bool>("missed");
        // The wake-up set for it, or a person, within its minute.
        QTest::addRow("woken within the minute")
            << true << true << QTime(7, 30, 20) << true << false;
        QTest::addRow("woken before it") << true << true << QTime(7, 29, 0) << false << false;
        // No late ring after a sleep: whoever woke the computer is up already.
        QTest::addRow("woken two minutes late") << true << true << QTime(7, 32, 0) << false << true;
        // Without word of the sleep beforehand, the wake says it slept all the same.
        QTest::addRow("only the wake is heard")
            << true << false << QTime(7, 32, 0) << false << true;
        // Disarmed, nothing was watched for: a resume brings the clock up to date, no more.
        QTest::addRow("disarmed") << false << true << QTime(9, 0, 0) << false << false;
    }

    void resume() {
        QFETCH(bool, armed);
        QFETCH(bool, saidSleeping);
        QFETCH(QTime, woken);
        QFETCH(bool, rings);
        QFETCH(bool, missed);
        ModelHarness h;
        h.alarm().setSlot(0, QTime(7, 30));
        h.clock.set(7, 0);
        h.alarm().tick();
        if (armed)
            h.alarm().arm(Arming::AtStart);
        if (armed) {
            h.clock.set(7, 0, 10);
            h.tick();
        }
        QSignalSpy ticks(&h.alarm(), &Alarm::ticked);
        if (saidSleeping)
            h.powerEvents.send(PowerEvent::Sleeping);
        h.clock.time.setTime(woken);
        h.powerEvents.send(PowerEvent::Resumed);
        QCOMPARE(ticks.size(), 1);
        QCOMPARE(h.alarm().isPlaying(), rings);
        QCOMPARE(h.alarm().status().kind,
                 missed ? AlarmStatus::Kind::Missed : AlarmStatus::Kind::None);
        QCOMPARE(h.sleepInhibitor.heldAgain, armed ? 1 : 0);
    }

    // A clock that jumps further than a late ring reaches: said, as a jump.
    void clockJumpIsSaid() {
        Armed h({QTime(7, 0)}, 6, 59, 40);
        QSignalSpy missed(&h.alarm(), &Alarm::missedAlarms);
        h.tickAt(6, 59, 50);
        h.tickAt(9, 0, 0);
        QVERIFY(!h.alarm().isPlaying());
        QCOMPARE(missed.size(), 1);
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::Missed);
        QVERIFY(h.alarm().status().because == MissedBecause::ClockJump);
    }

    // A minute that passed before 確定 or タイマーセット never rings, nor counts as missed.
    void passedMinutesNeverRing() {
        ModelHarness h;
        h.clock.set(7, 0, 30);
        h.alarm().tick(); // start-up, the timer off
        h.clock.set(7, 2, 5);
        h.alarm().setSlot(0, QTime(7, 1));
        h.alarm().tick();
        QVERIFY(!h.alarm().isPlaying());

        h.alarm().setSlot(1, QTime(7, 5));
        h.alarm().tick();
        h.clock.set(7, 8, 0);
        h.alarm().arm(Arming::ByPerson);
        h.clock.set(7, 8, 10);
        h.tick();
        QVERIFY(!h.alarm().isPlaying());
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::None);
        // Confirming the minute that is now still rings at once.
        h.alarm().setSlot(2, QTime(7, 8));
        h.alarm().tick();
        QVERIFY(h.alarm().isPlaying());
    }

    // Whoever the alarm woke must see what to type; a test sound keeps nothing on.
    void displayStaysOnWhileRinging() {
        ModelHarness h;
        h.alarm().ring();
        QVERIFY(h.sleepInhibitor.displayOn);
        h.alarm().stop();
        QVERIFY(!h.sleepInhibitor.displayOn);
        const QString bell = h.path("bell.wav");
        makeFile(bell, "RIFF-bell");
        h.alarm().test(bell);
        QTRY_VERIFY(h.alarm().isPlaying());
        QVERIFY(!h.sleepInhibitor.displayOn);
    }

    // A person who arms is told once that the computer cannot be woken; start-up only marks it.
    void cannotWake() {
        ModelHarness h;
        QSignalSpy told(&h.alarm(), &Alarm::cannotWakeOnArming);
        h.alarm().setSlot(0, QTime(7, 30));
        h.wakeTimer.report(false, QStringLiteral("権限がありません"));
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::None); // nothing to wake for yet
        h.alarm().arm(Arming::AtStart);
        QCOMPARE(told.size(), 0);
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::CannotWake);
        QCOMPARE(h.alarm().status().reason, QStringLiteral("権限がありません"));
        h.alarm().arm(Arming::ByPerson);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0][0].value<WakeStatus>().reason, QStringLiteral("権限がありません"));
        h.wakeTimer.report(false, QStringLiteral("権限がありません"));
        QCOMPARE(told.size(), 1);
        h.wakeTimer.report(true);
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::None);
    }

    // Armed by a person before the system said: told when it does, and only then.
    void cannotWakeAnswerComesLater() {
        ModelHarness h;
        QSignalSpy told(&h.alarm(), &Alarm::cannotWakeOnArming);
        h.alarm().setSlot(0, QTime(7, 30));
        h.alarm().arm(Arming::ByPerson);
        QCOMPARE(told.size(), 0);
        h.wakeTimer.report(false, QStringLiteral("対応していません"));
        QCOMPARE(told.size(), 1);
        h.wakeTimer.report(true);
        h.wakeTimer.report(false, QStringLiteral("対応していません")); // in the night: no box
        QCOMPARE(told.size(), 1);
    }

    // One row: an alarm that did not ring, then a sound that cannot be heard, then a computer
    // that cannot be woken. The next shows once the person has seen the one before.
    void statusPrecedence_data() {
        QTest::addColumn<bool>("missed");
        QTest::addColumn<bool>("noSound");
        QTest::addColumn<bool>("cannotWake");
        QTest::addColumn<AlarmStatus::Kind>("shown");
        QTest::addColumn<AlarmStatus::Kind>("thenShown");
        using K = AlarmStatus::Kind;
        QTest::addRow("all well") << false << false << false << K::None << K::None;
        QTest::addRow("cannot wake") << false << false << true << K::CannotWake << K::CannotWake;
        QTest::addRow("no sound") << false << true << false << K::NoSound << K::NoSound;
        QTest::addRow("no sound, cannot wake") << false << true << true << K::NoSound << K::NoSound;
        QTest::addRow("missed, cannot wake") << true << false << true << K::Missed << K::CannotWake;
        QTest::addRow("all three") << true << true << true << K::Missed << K::NoSound;
    }

    void statusPrecedence() {
        QFETCH(bool, missed);
        QFETCH(bool, noSound);
        QFETCH(bool, cannotWake);
        QFETCH(AlarmStatus::Kind, shown);
        QFETCH(AlarmStatus::Kind, thenShown);
        Armed h({QTime(7, 0)}, 6, 59, 40);
        QSignalSpy changes(&h.alarm(), &Alarm::statusChanged);
        if (cannotWake)
            h.wakeTimer.report(false, QStringLiteral("理由"));
        if (noSound) {
            h.sound.state = SoundState::NoOutput;
            h.alarm().checkSound();
        }
        h.tickAt(6, 59, 50);
        if (missed)
            h.tickAt(9, 0, 0);
        QCOMPARE(h.alarm().status().kind, shown);
        if (!changes.isEmpty())
            QCOMPARE(changes.last()[0].value<AlarmStatus>(), h.alarm().status());
        h.alarm().dismissMissed();
        QCOMPARE(h.alarm().status().kind, thenShown);
    }
};

QTEST_GUILESS_MAIN(TestWake)
#include "tst_wake.moc"
