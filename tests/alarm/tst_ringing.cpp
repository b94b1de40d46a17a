// SPDX-License-Identifier: MIT
#include "ModelHarness.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

Q_DECLARE_METATYPE(Volume)

namespace {

// A volume of the person's own, with channels apart so that a swap shows.
const Volume Users{0.25, 0.75};

} // namespace

// The model rings, tests and stops by itself, and puts back the volume it borrowed.
class TestRinging : public QObject {
    Q_OBJECT

private slots:
    // What the ticker read is what the tick shows and rings by: the clock is not asked again.
    void tickTakesTheTickersTime() {
        ModelHarness h;
        h.alarm().setSlot(0, QTime(7, 30));
        h.alarm().arm(Arming::AtStart);
        QSignalSpy ticks(&h.alarm(), &Alarm::ticked);
        auto* ticker = h.alarm().findChild<WallClockTicker*>();
        QVERIFY(ticker);
        h.clock.set(7, 31, 0); // later than the tick: a second reading would miss the minute
        emit ticker->ticked(QDateTime(h.clock.time.date(), QTime(7, 30, 0)));
        QCOMPARE(ticks.size(), 1);
        const auto tick = ticks[0][0].value<AlarmTick>();
        QCOMPARE(tick.minute, QTime(7, 30));
        QCOMPARE(tick.countdown.value_or(-1), 0);
        QVERIFY(tick.rings);
        QVERIFY(h.alarm().isPlaying());
    }

    // The file is opened in the last ten seconds before its alarm, and let go at any other tick.
    void fileIsOpenedAheadOfItsRing() {
        ModelHarness h;
        const QString bell = h.path("bell.wav");
        makeFile(bell, "RIFF-bell");
        h.alarm().setSoundFile(bell);
        h.alarm().setSlot(0, QTime(7, 30));
        h.alarm().arm(Arming::AtStart);
        auto* ticker = h.alarm().findChild<WallClockTicker*>();
        QVERIFY(ticker);
        const auto tickAt = [&](int hour, int minute, int second) {
            emit ticker->ticked(QDateTime(h.clock.time.date(), QTime(hour, minute, second)));
        };
        tickAt(7, 29, 40);
        QCOMPARE(h.sound.openedAhead, QStringList());
        tickAt(7, 29, 50);
        QCOMPARE(h.sound.openedAhead, QStringList{bell});
        tickAt(7, 30, 0);
        QCOMPARE(h.sound.playing, QStringLiteral("file:") + bell);
        // Opened once, before the ring asked for it; let go once it plays.
        QCOMPARE(h.sound.openedAhead, QStringList({bell, QString()}));
        h.alarm().stop();
        tickAt(7, 30, 10);
        QCOMPARE(h.sound.openedAhead.size(), 2);

        // The slot moved in the last seconds: nothing rings, and the file is let go.
        h.alarm().setSlot(1, QTime(7, 32));
        tickAt(7, 31, 50);
        QCOMPARE(h.sound.openedAhead.last(), bell);
        h.alarm().setSlot(1, QTime(8, 0));
        tickAt(7, 32, 0);
        QCOMPARE(h.sound.playing, QString());
        QCOMPARE(h.sound.openedAhead.last(), QString());
    }

    void ringsAtItsOwnLevel() {
        ModelHarness h;
        QSignalSpy playing(&h.alarm(), &Alarm::playingChanged);
        QSignalSpy ringing(&h.alarm(), &Alarm::ringing);
        h.sound.level = Users;
        h.alarm().setLevel(VolumeLevel(200));
        h.alarm().ring();
        QCOMPARE(h.sound.level, Volume::both(200 / 255.0));
        QCOMPARE(ringing.size(), 1);
        h.alarm().setLevel(VolumeLevel(0)); // a sound that plays keeps its level
        QCOMPARE(h.sound.level, Volume::both(200 / 255.0));
        h.alarm().stop();
        QCOMPARE(h.sound.level, Users);
        QCOMPARE(playing.size(), 2);
        QCOMPARE(playing[0][0].toBool(), true);
        QCOMPARE(playing[1][0].toBool(), false);
    }

    // A guess, or a volume of an earlier alarm, would be worse than the alarm's own level.
    void volumeThatCannotBeReadIsNotPutBack() {
        ModelHarness h;
        const QString bell = h.path("bell.wav");
        makeFile(bell, "RIFF-bell");
        h.sound.level = Users;
        h.alarm().test(bell);
        QTRY_VERIFY(h.alarm().isPlaying());
        h.alarm().stop();
        h.sound.hasVolume = false;
        h.alarm().ring();
        h.alarm().stop();
        QCOMPARE(h.sound.level, Volume::both(128 / 255.0));
        QCOMPARE(h.sound.playing, QString());
    }

    // A pipe stands in for slow storage: opening it waits until a writer comes.
    void testOfAFileOnSlowStorageKeepsNoOneWaiting() {
        ModelHarness h;
        const QString slow = h.path("slow.wav");
        QCOMPARE(mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
        QSignalSpy loading(&h.alarm(), &Alarm::testLoadingChanged);
        std::thread writer([slow] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            // Opened and closed: the reader sees an empty file.
            QFile(slow).open(QIODevice::WriteOnly);
        });
        // A reader of its own lets a writer still waiting finish, whatever the test found.
        const auto joinWriter = qScopeGuard([&] {
            const int reader = ::open(QFile::encodeName(slow).constData(), O_RDONLY | O_NONBLOCK);
            writer.join();
            ::close(reader);
        });
        QElapsedTimer took;
        took.start();
        h.alarm().test(slow);
        const qint64 elapsed = took.elapsed();
        QVERIFY2(elapsed < 500, qPrintable(QString("test() took %1 ms").arg(elapsed)));
        QVERIFY(h.alarm().isLoadingTest());
        QTRY_COMPARE(h.sound.playing, QStringLiteral("memory:0"));
        QCOMPARE(loading.size(), 2);
        h.alarm().stop();
    }

    void mutedOutputIsUnmutedWhileItPlays() {
        ModelHarness h;
        const QString bell = h.path("bell.wav");
        makeFile(bell, "RIFF-bell");
        h.sound.level = Users;
        h.sound.isMuted = true;
        h.alarm().ring();
        QVERIFY(!h.sound.isMuted);
        h.alarm().stop();
        QVERIFY(h.sound.isMuted);
        QCOMPARE(h.sound.level, Users);
        // Not muted before: not muted after.
        h.sound.isMuted = false;
        h.alarm().test(bell);
        QTRY_VERIFY(h.alarm().isPlaying());
        h.alarm().stop();
        QVERIFY(!h.sound.isMuted);
    }

    void aboveFullVolumeComesBackExactly() {
        ModelHarness h;
        h.sound.level = {1.5, 1.25};
        h.alarm().ring();
        h.alarm().stop();
        QCOMPARE(h.sound.level, (Volume{1.5, 1.25}));
    }

    // The server was away when the alarm began: once it is back, the alarm gets its level and
    // what the person had is known, so a stop puts it back.
    void serverBackMidAlarm() {
        ModelHarness h;
        QSignalSpy states(&h.alarm(), &Alarm::soundStateChanged);
        h.alarm().setLevel(VolumeLevel(255));
        h.sound.reachable = false;
        h.sound.level = Users;
        h.alarm().ring();
        h.sound.listener({SoundState::NoServer, {}});
        h.sound.reachable = true;
        h.sound.listener({SoundState::Ready, {}});
        QTRY_COMPARE(h.sound.level, Volume::both(1.0));
        QCOMPARE(h.alarm().soundState(), SoundState::Ready);
        QCOMPARE(states.size(), 2); // away, and back
        h.alarm().stop();
        QCOMPARE(h.sound.level, Users);
    }

    // An output that never tells its volume reports while all is well; that is no return of
    // the server, and must not set off another round of asking (it once flooded the window).
    void reportsWhileAllIsWellAskNothing() {
        ModelHarness h;
        h.sound.hasVolume = false;
        h.alarm().ring();
        const int reads = h.sound.volumeReads;
        for (int i = 0; i < 3; ++i)
            h.sound.listener({SoundState::Ready, "cannot read the output volume"});
        QTest::qWait(20);
        QCOMPARE(h.sound.volumeReads, reads);
    }

    // A first start takes the output's volume as the alarm's level, read the old way.
    void firstStartLevel_data() {
        QTest::addColumn<bool>("hasVolume");
        QTest::addColumn<Volume>("volume");
        QTest::addColumn<int>("level");
        QTest::addRow("full") << true << Volume::both(1.0) << 255;
        QTest::addRow("half") << true << Volume::both(128 / 255.0) << 128;
        QTest::addRow("left loud, right quiet") << true << Volume{1.0, 0.0} << 0;
        QTest::addRow("right loud, left quiet") << true << Volume{0.0, 1.0} << 254;
        QTest::addRow("above full") << true << Volume::both(1.5) << 255;
        QTest::addRow("unreadable") << false << Volume::both(1.0) << VolumeLevel::Default;
    }

    void firstStartLevel() {
        QFETCH(bool, hasVolume);
        QFETCH(Volume, volume);
        QFETCH(int, level);
        ModelHarness h;
        h.sound.hasVolume = hasVolume;
        h.sound.level = volume;
        h.alarm().startFresh();
        QCOMPARE(h.alarm().takeOutputLevel(), hasVolume);
        QCOMPARE(h.alarm().level().position(), level);
    }
};

QTEST_GUILESS_MAIN(TestRinging)
#include "tst_ringing.moc"
