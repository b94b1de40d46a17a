// SPDX-License-Identifier: MIT
#include "ModelHarness.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Runs of the program one after another on the same folder, each armed for `times`.
struct Runs : ModelHarness {
    QList<QTime> times;

    QString record() const { return path(QStringLiteral("OrvaneState.json")); }
    // The fake clock's day, `days` on, at `time`.
    QDateTime at(int days, QTime time) const {
        return QDateTime(QDate(2026, 12, 15).addDays(days), time);
    }
    // A run that is running and armed, from `from` on.
    void runFrom(const QDateTime& from) {
        clock.time = from;
        model = std::make_unique<Alarm>(services(), Settings(dir.path() + u'/'));
        for (int i = 0; i < times.size(); ++i)
            alarm().setSlot(i, times[i]);
        alarm().arm(Arming::AtStart);
        alarm().tick();
    }
    // The next start at `from`, as the window's start-up does it.
    void startAt(const QDateTime& from) {
        runFrom(from);
        alarm().nameMissedWhileClosed();
    }
    // The program ends cleanly at `when`.
    void endAt(const QDateTime& when) {
        clock.time = when;
        alarm().recordEnd();
        model.reset();
    }
    QList<QTime> named() {
        const AlarmStatus status = alarm().status();
        if (status.kind != AlarmStatus::Kind::Missed)
            return {};
        return status.because == MissedBecause::Closed ? status.missed : QList<QTime>{QTime()};
    }
};

} // namespace

// Alarms whose minute passed while the program was closed: named at the next start, never
// rung, and only where the end was recorded.
class TestWhileClosed : public QObject {
    Q_OBJECT

private slots:
    void passedTimesAreNamed_data() {
        QTest::addColumn<QList<QTime>>("times");
        QTest::addColumn<int>("endDay");
        QTest::addColumn<QTime>("endTime");
        QTest::addColumn<int>("startDay");
        QTest::addColumn<QTime>("startTime");
        QTest::addColumn<QList<QTime>>("named");
        QTest::addColumn<bool>("rings");
        const QTime t0730(7, 30);
        QTest::addRow("passed") << QList{t0730} << 0 << QTime(7, 10) << 0 << QTime(8, 0)
                                << QList{t0730} << false;
        QTest::addRow("not yet") << QList{t0730} << 0 << QTime(7, 10) << 0 << QTime(7, 20)
                                 << QList<QTime>() << false;
        // The minute that is now is not passed: it rings, as at any start.
        QTest::addRow("its minute now")
            << QList{t0730} << 0 << QTime(7, 10) << 0 << QTime(7, 30, 20) << QList<QTime>() << true;
        QTest::addRow("another's minute now") << QList{t0730, QTime(8, 0)} << 0 << QTime(7, 10) << 0
                                              << QTime(8, 0, 40) << QList{t0730} << true;
        // Its minute had begun before the end: that run rang it.
        QTest::addRow("ended within its minute")
            << QList{t0730} << 0 << QTime(7, 30, 5) << 0 << QTime(8, 0) << QList<QTime>() << false;
        QTest::addRow("several days, once")
            << QList{t0730} << 0 << QTime(7, 10) << 3 << QTime(8, 0) << QList{t0730} << false;
        QTest::addRow("earliest first")
            << QList{QTime(9, 0), t0730, QTime(7, 45)} << 0 << QTime(7, 10) << 0 << QTime(9, 30)
            << QList{t0730, QTime(7, 45), QTime(9, 0)} << false;
        QTest::addRow("over midnight")
            << QList{QTime(0, 10), QTime(23, 50)} << 0 << QTime(23, 0) << 1 << QTime(6, 0)
            << QList{QTime(23, 50), QTime(0, 10)} << false;
        // The clock was set back since: nothing can be said of what passed.
        QTest::addRow("clock went back")
            << QList{t0730} << 0 << QTime(9, 0) << 0 << QTime(8, 0) << QList<QTime>() << false;
    }

    void passedTimesAreNamed() {
        QFETCH(QList<QTime>, times);
        QFETCH(int, endDay);
        QFETCH(QTime, endTime);
        QFETCH(int, startDay);
        QFETCH(QTime, startTime);
        QFETCH(QList<QTime>, named);
        QFETCH(bool, rings);
        Runs runs;
        runs.times = times;
        runs.runFrom(runs.at(endDay, endTime).addSecs(-3600));
        runs.endAt(runs.at(endDay, endTime));
        QVERIFY(QFile::exists(runs.record()));
        if (startDay == endDay && startTime < endTime)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the clock went back"));
        runs.startAt(runs.at(startDay, startTime));
        QCOMPARE(runs.named(), named);
        QCOMPARE(runs.alarm().isPlaying(), rings);
        // A second start has nothing more to say.
        QVERIFY(!QFile::exists(runs.record()));
    }

    // Without a recorded end nothing is named: killed, or crashed right after a start that had
    // already taken the record, or disarmed at the end.
    void noRecordedEndNamesNothing() {
        Runs runs;
        runs.times = {QTime(7, 30)};
        runs.runFrom(runs.at(0, QTime(6, 0)));
        runs.model.reset(); // killed at 06:00
        runs.startAt(runs.at(0, QTime(8, 0)));
        QCOMPARE(runs.named(), QList<QTime>());

        runs.endAt(runs.at(0, QTime(9, 0)));
        runs.startAt(runs.at(1, QTime(7, 0)));
        runs.model.reset(); // crashed at 07:00, before the alarm it would have rung
        runs.startAt(runs.at(1, QTime(8, 0)));
        QCOMPARE(runs.named(), QList<QTime>());

        runs.endAt(runs.at(1, QTime(9, 0)));
        runs.model = std::make_unique<Alarm>(runs.services(), Settings(runs.dir.path() + u'/'));
        runs.endAt(runs.at(1, QTime(10, 0))); // started, never armed, ended
        runs.startAt(runs.at(2, QTime(8, 0)));
        QCOMPARE(runs.named(), QList<QTime>());
    }

    // Asked to end by a session that then went on (a logout cancelled): once the alarm is
    // still ticking a minute on, the record goes, so that a later crash does not leave it.
    void endThatDidNotComeIsDropped() {
        Runs runs;
        runs.times = {QTime(7, 30)};
        runs.runFrom(runs.at(0, QTime(7, 0)));
        runs.alarm().recordEnd();
        runs.clock.time = runs.at(0, QTime(7, 0, 50));
        runs.tick();
        QVERIFY(QFile::exists(runs.record()));
        runs.clock.time = runs.at(0, QTime(7, 1, 0));
        runs.tick();
        QVERIFY(!QFile::exists(runs.record()));
        runs.model.reset(); // then crashed
        runs.startAt(runs.at(0, QTime(8, 0)));
        QCOMPARE(runs.named(), QList<QTime>());
    }

    // A record that is not ours names nothing, is dropped and logged, and keeps nothing from
    // starting, arming or ending; a folder of its name is left alone.
    void unreadableRecordNamesNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("not JSON") << QByteArray("\x00\xff garbage", 10);
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("no time") << QByteArray(R"({"times":["07:30"]})");
        QTest::addRow("not a time")
            << QByteArray(R"({"armedUntil":"yesterday","times":["07:30"]})");
        QTest::addRow("not a set time")
            << QByteArray(R"({"armedUntil":"2026-12-15T06:10:00Z","times":["25:00"]})");
        QTest::addRow("a folder") << QByteArray();
    }

    void unreadableRecordNamesNothing() {
        QFETCH(QByteArray, bytes);
        const bool folder = QByteArray(QTest::currentDataTag()) == "a folder";
        Runs runs;
        runs.times = {QTime(7, 30)};
        if (folder)
            QVERIFY(QDir(runs.dir.path()).mkdir(QStringLiteral("OrvaneState.json")));
        else
            makeFile(runs.record(), bytes);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OrvaneState\\.json"));
        runs.startAt(runs.at(0, QTime(8, 0)));
        QCOMPARE(runs.named(), QList<QTime>());
        QVERIFY(runs.alarm().isArmed());
        QCOMPARE(QFileInfo(runs.record()).isDir(), folder);
        QCOMPARE(QFileInfo::exists(runs.record()), folder);
        if (folder)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("OrvaneState\\.json"));
        runs.endAt(runs.at(0, QTime(9, 0)));
        QCOMPARE(QFileInfo(runs.record()).isFile(), !folder);
    }
};

QTEST_GUILESS_MAIN(TestWhileClosed)
#include "tst_whileclosed.moc"
