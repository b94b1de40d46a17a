// SPDX-License-Identifier: MIT
#include "ModelHarness.h"
#include "TestFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

const Volume Users{0.25, 0.75};
const VolumeLevel Slider(200);

} // namespace

// Each output the alarm raised gets its own volume and mute back, and only its own, even
// after a run that ended without putting them back.
class TestOutputVolume : public QObject {
    Q_OBJECT

private slots:
    void movedAlarmRaisesTheNewOutputAndRestoresEach() {
        ModelHarness h;
        h.sound.level = Users;
        h.sound.isMuted = true;
        h.sound.others["headset"] = {Volume::both(0.3), false};
        h.sound.others["hdmi"] = {Volume::both(0.4), true};
        h.alarm().setLevel(Slider);
        h.alarm().ring();
        QCOMPARE(h.sound.level, Slider.volume());

        // The output rung on goes: the alarm goes on on another, at the alarm's level.
        h.sound.switchTo("headset", true);
        QTRY_COMPARE(h.sound.level, Slider.volume());
        h.alarm().stop();
        QCOMPARE(h.sound.level, Volume::both(0.3));
        QCOMPARE(h.sound.isMuted, false);
        // Nothing else was touched, and the gone one's level went nowhere.
        QCOMPARE(h.sound.others.size(), std::size_t(1));
        QCOMPARE(h.sound.others["hdmi"].level, Volume::both(0.4));
        QCOMPARE(h.sound.others["hdmi"].muted, true);
    }

    void eachRaisedOutputGetsItsOwnLevelBack() {
        ModelHarness h;
        h.sound.level = Users;
        h.sound.isMuted = true;
        h.sound.others["headset"] = {Volume::both(0.3), false};
        h.alarm().setLevel(Slider);
        h.alarm().ring();
        h.sound.switchTo("headset", false);
        QTRY_COMPARE(h.sound.level, Slider.volume());
        h.alarm().stop();
        QCOMPARE(h.sound.level, Volume::both(0.3));
        QCOMPARE(h.sound.others["fake"].level, Users);
        QCOMPARE(h.sound.others["fake"].muted, true);
    }

    // As after a crash or a kill mid-alarm: the model goes without a stop, and the next start
    // on the same folder puts back what the record says, once the sound system answers.
    void nextStartPutsBackWhatACrashLeft() {
        ModelHarness h;
        const QString record = h.path("OrvaneVolume.json");
        h.sound.level = Users;
        h.sound.isMuted = true;
        h.sound.others["headset"] = {Volume::both(0.3), false};
        h.alarm().setLevel(Slider);
        h.alarm().ring();
        h.sound.switchTo("headset", false);
        QTRY_COMPARE(h.sound.level, Slider.volume());
        QVERIFY(QFile::exists(record));
        h.model.reset();
        QCOMPARE(h.sound.level, Slider.volume());
        QCOMPARE(h.sound.others["fake"].level, Slider.volume());

        h.sound.reachable = false;
        h.sound.state = SoundState::NoServer;
        h.model = std::make_unique<Alarm>(h.services(), Settings(h.dir.path() + u'/'));
        h.alarm().checkSound();
        QVERIFY2(QFile::exists(record), "kept while the sound system cannot be reached");

        h.sound.reachable = true;
        h.sound.state = SoundState::Ready;
        h.alarm().checkSound();
        QCOMPARE(h.sound.level, Volume::both(0.3));
        QCOMPARE(h.sound.isMuted, false);
        QCOMPARE(h.sound.others["fake"].level, Users);
        QCOMPARE(h.sound.others["fake"].muted, true);
        QVERIFY(!QFile::exists(record));
    }

    // The server went away mid-ring: ストップ cannot put anything back then, so the record stays,
    // and the levels go back once the server answers again.
    void stopWithoutAServerKeepsTheRecord() {
        ModelHarness h;
        const QString record = h.path("OrvaneVolume.json");
        h.sound.level = Users;
        h.sound.isMuted = true;
        h.alarm().setLevel(Slider);
        h.alarm().ring();
        QCOMPARE(h.sound.level, Slider.volume());
        h.sound.reachable = false;
        h.sound.state = SoundState::NoServer;
        h.sound.probe();
        QTRY_COMPARE(h.alarm().soundState(), SoundState::NoServer);
        h.alarm().stop();
        QVERIFY(QFile::exists(record));

        h.sound.reachable = true;
        h.sound.state = SoundState::Ready;
        h.sound.probe();
        QTRY_COMPARE(h.sound.level, Users);
        QCOMPARE(h.sound.isMuted, true);
        QVERIFY(!QFile::exists(record));
    }

    void recordOfAnOutputThatIsGoneChangesNothing() {
        ModelHarness h;
        makeFile(h.path("OrvaneVolume.json"),
                 R"({"outputs":[{"output":"usb","left":0.5,"right":0.5,"muted":true}]})");
        h.sound.level = Users;
        h.model = std::make_unique<Alarm>(h.services(), Settings(h.dir.path() + u'/'));
        h.alarm().checkSound();
        QCOMPARE(h.sound.level, Users);
        QCOMPARE(h.sound.isMuted, false);
        QVERIFY(!QFile::exists(h.path("OrvaneVolume.json")));
    }

    void recordThatMakesNoSenseIsDropped_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("not JSON") << QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 18);
        QTest::addRow("cut short") << QByteArray(R"({"outputs":[{"output":"fake","left":0.5)");
        QTest::addRow("no outputs") << QByteArray(R"({"outputs":[]})");
        QTest::addRow("no name") << QByteArray(R"({"outputs":[{"left":0.5,"right":0.5}]})");
        QTest::addRow("text level")
            << QByteArray(R"({"outputs":[{"output":"fake","left":"loud","right":0.5}]})");
        QTest::addRow("negative") << QByteArray(
            R"({"outputs":[{"output":"fake","left":-1,"right":0.5}]})");
        QTest::addRow("huge") << QByteArray(
            R"({"outputs":[{"output":"fake","left":1e300,"right":0.5}]})");
        QTest::addRow("one good, one bad") << QByteArray(
            R"({"outputs":[{"output":"fake","left":0.1,"right":0.1},{"output":"x"}]})");
        // Louder than any mixer lets a person set: put back, it would blast.
        QTest::addRow("1600 %%") << QByteArray(
            R"({"outputs":[{"output":"fake","left":16,"right":16}]})");
        QTest::addRow("400 %%") << QByteArray(
            R"({"outputs":[{"output":"fake","left":0.5,"right":4}]})");
        QTest::addRow("160 %%") << QByteArray(
            R"({"outputs":[{"output":"fake","left":1.6,"right":0.5}]})");
        QTest::addRow("just over the loudest")
            << QByteArray(R"({"outputs":[{"output":"fake","left":1.5253,"right":1.5253}]})");
    }

    void recordThatMakesNoSenseIsDropped() {
        QFETCH(QByteArray, bytes);
        ModelHarness h;
        const QString record = h.path("OrvaneVolume.json");
        makeFile(record, bytes);
        h.sound.level = Users;
        h.model = std::make_unique<Alarm>(h.services(), Settings(h.dir.path() + u'/'));
        QVERIFY(!QFile::exists(record));
        h.alarm().checkSound();
        QCOMPARE(h.sound.level, Users);
        // The start goes on as ever: the alarm rings and puts back what it found.
        h.alarm().setLevel(Slider);
        h.alarm().ring();
        QCOMPARE(h.sound.level, Slider.volume());
        h.alarm().stop();
        QCOMPARE(h.sound.level, Users);
    }

    // A person may turn an output up to the mixers' loudest; that much is put back.
    void loudestSettableLevelIsPutBack_data() {
        QTest::addColumn<double>("level");
        QTest::addRow("just under") << 1.525;
        QTest::addRow("the loudest") << Volume::LoudestSettable;
    }

    void loudestSettableLevelIsPutBack() {
        QFETCH(double, level);
        ModelHarness h;
        const QString record = h.path("OrvaneVolume.json");
        makeFile(record, QStringLiteral(R"({"outputs":[{"output":"fake","left":%1,"right":0.5}]})")
                             .arg(level, 0, 'g', 17)
                             .toUtf8());
        h.sound.level = Slider.volume();
        h.model = std::make_unique<Alarm>(h.services(), Settings(h.dir.path() + u'/'));
        h.alarm().checkSound();
        QCOMPARE(h.sound.level, (Volume{level, 0.5}));
        QVERIFY(!QFile::exists(record));
    }

    void droppedRecordIsLogged() {
        ModelHarness h;
        makeFile(h.path("OrvaneVolume.json"),
                 R"({"outputs":[{"output":"fake","left":16,"right":16}]})");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(OrvaneVolume\.json.*"left":16)"));
        h.model = std::make_unique<Alarm>(h.services(), Settings(h.dir.path() + u'/'));
    }

    // An alarm that rings before the sound system answered keeps the level the record holds,
    // not the one the crash left.
    void ringBeforeTheRestoreKeepsTheRecordedLevel() {
        ModelHarness h;
        makeFile(h.path("OrvaneVolume.json"),
                 R"({"outputs":[{"output":"fake","left":0.25,"right":0.75,"muted":true}]})");
        h.sound.level = Slider.volume();
        h.model = std::make_unique<Alarm>(h.services(), Settings(h.dir.path() + u'/'));
        h.alarm().setLevel(VolumeLevel(100));
        h.alarm().ring();
        QCOMPARE(h.sound.level, VolumeLevel(100).volume());
        h.alarm().stop();
        QCOMPARE(h.sound.level, Users);
        QCOMPARE(h.sound.isMuted, true);
        QVERIFY(!QFile::exists(h.path("OrvaneVolume.json")));
    }

    // An output that will not take a level or an unmute: the person is told, and only what
    // did change is kept to be put back.
    void refusedChangesAreToldAndNotKept_data() {
        QTest::addColumn<bool>("refusesVolume");
        QTest::addColumn<bool>("refusesMute");
        QTest::addColumn<VolumeRefusal>("told");
        QTest::addColumn<bool>("kept");
        QTest::addRow("level") << true << false << VolumeRefusal::Level << true;
        QTest::addRow("mute") << false << true << VolumeRefusal::Mute << true;
        QTest::addRow("both") << true << true << VolumeRefusal::Mute << false;
    }

    void refusedChangesAreToldAndNotKept() {
        QFETCH(bool, refusesVolume);
        QFETCH(bool, refusesMute);
        QFETCH(VolumeRefusal, told);
        QFETCH(bool, kept);
        ModelHarness h;
        const QString record = h.path("OrvaneVolume.json");
        h.sound.level = Users;
        h.sound.isMuted = true;
        h.sound.refusesVolume = refusesVolume;
        h.sound.refusesMute = refusesMute;
        h.alarm().setLevel(Slider);
        h.alarm().ring();
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::NoVolume);
        QCOMPARE(h.alarm().status().refusal, told);
        QCOMPARE(QFile::exists(record), kept);
        h.alarm().stop();
        QCOMPARE(h.sound.level, Users);
        QCOMPARE(h.sound.isMuted, true);
        QVERIFY(!QFile::exists(record));
        // Still said after the stop, until an output takes the alarm's level again.
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::NoVolume);
        h.sound.refusesVolume = h.sound.refusesMute = false;
        h.alarm().ring();
        QCOMPARE(h.alarm().status().kind, AlarmStatus::Kind::None);
        QCOMPARE(h.sound.isMuted, false);
        h.alarm().stop();
        QCOMPARE(h.sound.level, Users);
        QCOMPARE(h.sound.isMuted, true);
    }

    // The output comes back mid-ring with the person's level and mute restored by the sound
    // system: the alarm's own go on again, and the level kept is still the one from before.
    void outputBackMidRingIsRaisedAgain_data() {
        QTest::addColumn<bool>("personMuted");
        QTest::addRow("muted by the person") << true;
        QTest::addRow("muted only as it came back") << false;
    }

    void outputBackMidRingIsRaisedAgain() {
        QFETCH(bool, personMuted);
        ModelHarness h;
        h.sound.level = Users;
        h.sound.isMuted = personMuted;
        h.alarm().setLevel(Slider);
        h.alarm().ring();
        h.sound.state = SoundState::NoOutput;
        h.sound.probe();
        QTRY_COMPARE(h.alarm().soundState(), SoundState::NoOutput);
        h.sound.level = Volume::both(0.1);
        h.sound.isMuted = true;
        h.sound.state = SoundState::Ready;
        h.sound.probe();
        QTRY_COMPARE(h.sound.level, Slider.volume());
        QCOMPARE(h.sound.isMuted, false);
        h.alarm().stop();
        QCOMPARE(h.sound.level, Users);
        QCOMPARE(h.sound.isMuted, personMuted);
    }
};

QTEST_GUILESS_MAIN(TestOutputVolume)
#include "tst_outputvolume.moc"
