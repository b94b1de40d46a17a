// SPDX-License-Identifier: MIT
// The Linux sound backend's output volume, mute and default output against a private PulseAudio
// server (scripts/with-test-pulse), and servers of the test's own.
#include "SinkLevels.h"
#include "SoundReports.h"
#include "TestServer.h"
#include "platform/linux/sound/PulseSound.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using namespace std::chrono_literals;

class TestSoundSink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void volumeRoundTripsExactly();
    void muteRoundTrips();
    void followsOtherClientsAndTheDefaultSink();
    void changesMadeAtTheEndArrive();
    void probeSaysWhatIsThere();

private:
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
    SoundReports m_reports; // outlives m_sound, which tells it
    std::unique_ptr<Sound> m_sound;
};

void TestSoundSink::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_sound = createPulseSound();
    m_sound->setListener(m_reports.listener());
}

void TestSoundSink::init() {
    m_sound->setVolume(Volume::both(1.0));
    m_sound->setMuted(false);
    m_reports.clear();
}

void TestSoundSink::volumeRoundTripsExactly() {
    for (unsigned v = 0; v <= 255; ++v) {
        m_sound->setVolume(Volume::both(v / 255.0));
        const std::optional<Volume> got = m_sound->volume();
        QVERIFY(got);
        QCOMPARE(got->left * PA_VOLUME_NORM, double(sliderSinkVolume(v)));
        QCOMPARE(got->right * PA_VOLUME_NORM, double(sliderSinkVolume(v)));
    }
    // A sink the user turned past 100 % comes back to where it was.
    for (const Volume wanted : {Volume{1.0, 0.0}, Volume{0.0, 1.0}, Volume{0.25, 0.75},
                                Volume::both(1.5), Volume{1.5, 0.5}}) {
        m_sound->setVolume(wanted);
        const std::optional<Volume> got = m_sound->volume();
        QVERIFY(got);
        const double step = 1.0 / PA_VOLUME_NORM;
        QVERIFY2(std::fabs(got->left - wanted.left) <= step &&
                     std::fabs(got->right - wanted.right) <= step,
                 qPrintable(QString("%1, %2 read as %3, %4")
                                .arg(wanted.left)
                                .arg(wanted.right)
                                .arg(got->left)
                                .arg(got->right)));
    }
    QVERIFY2(m_reports.all().empty(), m_reports.text().c_str());
}

void TestSoundSink::muteRoundTrips() {
    auto other = createPulseSound();
    for (bool mute : {true, false, true, false}) {
        m_sound->setMuted(mute);
        const std::optional<bool> muted = m_sound->muted();
        QVERIFY(muted);
        QCOMPARE(*muted, mute);
        // It is the server's state, which every client hears of.
        QTRY_COMPARE_WITH_TIMEOUT(other->muted().value_or(!mute), mute, 2000);
    }
    QVERIFY2(m_reports.all().empty(), m_reports.text().c_str());
}

void TestSoundSink::followsOtherClientsAndTheDefaultSink() {
    // Another client's changes, as a mixer makes them, are what is read.
    auto other = createPulseSound();
    other->setVolume(Volume{0.25, 0.5});
    QTRY_VERIFY_WITH_TIMEOUT(m_sound->volume() == (Volume{0.25, 0.5}), 2000);
    other->setMuted(true);
    QTRY_COMPARE_WITH_TIMEOUT(m_sound->muted().value_or(false), true, 2000);

    // Another output made the default: its own volume.
    ThrowawayServer server(path("twosinks"));
    QVERIFY(server.start());
    const ScopedEnv there("PULSE_SERVER", server.address());
    auto sound = createPulseSound();
    QCOMPARE(sound->volume().value_or(Volume{}), Volume::both(1.0));
    QCOMPARE(std::system("pactl load-module module-null-sink sink_name=second > /dev/null && "
                         "pactl set-sink-volume second 16384 && pactl set-default-sink second"),
             0);
    QTRY_VERIFY_WITH_TIMEOUT(sound->volume() == Volume::both(0.25), 2000);
    QVERIFY2(m_reports.all().empty(), m_reports.text().c_str());
}

void TestSoundSink::changesMadeAtTheEndArrive() {
    // As when the program ends in the middle of an alarm and puts the person's volume back.
    for (double level : {0.25, 0.75}) {
        createPulseSound()->setVolume(Volume::both(level));
        QTRY_VERIFY_WITH_TIMEOUT(m_sound->volume() == Volume::both(level), 2000);
    }
}

void TestSoundSink::probeSaysWhatIsThere() {
    QCOMPARE(m_sound->probe(), SoundState::Ready);
    QVERIFY(m_reports.waitForStates({SoundState::Ready}, 0ms));

    // A server with nothing to play on.
    ThrowawayServer server(path("sinkless"), false);
    QVERIFY(server.start());
    const ScopedEnv there("PULSE_SERVER", server.address());
    SoundReports heard;
    auto sinkless = createPulseSound();
    sinkless->setListener(heard.listener());
    QCOMPARE(sinkless->probe(), SoundState::NoOutput);
    QVERIFY(!sinkless->volume());
    QVERIFY(!sinkless->muted());
    QCOMPARE(heard.count(SoundState::NoOutput, "output volume"), 1);
    QCOMPARE(heard.count(SoundState::NoOutput, "mute"), 1);
    QCOMPARE(heard.all().front().state, SoundState::NoOutput);
}

int main(int argc, char** argv) {
    return runAgainstTestServer<TestSoundSink>(argc, argv);
}

#include "tst_soundsink.moc"
