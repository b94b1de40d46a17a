// SPDX-License-Identifier: MIT
// The alarm's level when the sound server, or the one output it rings on, goes and comes back
// while it rings: on a server of the test's own (ThrowawayServer) that comes back as a person's
// server does, with the output as the person had set it, or at full volume. Each time the alarm
// must be heard again at its own level, and stop must still put back what the person had before.
#include "Monitor.h"
#include "Shell.h"
#include "SoundCheck.h"
#include "TestServer.h"
#include "alarm/Playback.h"
#include "platform/linux/sound/PulseSound.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <pulse/volume.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

using namespace std::chrono_literals;

namespace {

const std::string Sink = "orvane_test";
const VolumeLevel Slider(128); // about half
constexpr double Persons = 0.10;

// What a server that remembers its sinks does as the sink comes: it gets the level and mute
// it had.
std::string sinkHolds(double level, bool muted) {
    return "set-sink-volume " + Sink + " " + std::to_string(std::lround(level * PA_VOLUME_NORM)) +
           "\nset-sink-mute " + Sink + (muted ? " 1\n" : " 0\n");
}

// The sink as the server holds it now, asked afresh each time: a client's own picture of it
// may still show the sink that went.
bool sinkAt(double level) {
    unsigned left = 0, right = 0;
    const std::string text = shellOutput("pactl get-sink-volume " + Sink);
    if (std::sscanf(text.c_str(), "Volume: front-left: %u / %*s / %*s dB, front-right: %u", &left,
                    &right) != 2)
        return false;
    const auto near = [&](unsigned volume) {
        return std::fabs(double(volume) / PA_VOLUME_NORM - level) < 0.002;
    };
    return near(left) && near(right);
}

std::optional<bool> sinkMuted() {
    const std::string text = shellOutput("pactl get-sink-mute " + Sink);
    if (text.rfind("Mute: ", 0) != 0)
        return std::nullopt;
    return text.compare(6, 3, "yes") == 0;
}

} // namespace

class TestSoundBackMidRing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void serverBackMidRing_data();
    void serverBackMidRing();
    void outputBackUnderItsNameMidRing_data();
    void outputBackUnderItsNameMidRing();

private:
    // Starts the server with its sink as the person left it, and rings on it.
    void ring(ThrowawayServer& server, bool muted);
    // The alarm is heard on the sink at its own level; then stop puts back the person's.
    void heardThenPutBack(ThrowawayServer& server, bool muted);

    QTemporaryDir m_dir;
    QByteArray m_wav;
    std::optional<ScopedEnv> m_there;
    std::unique_ptr<Sound> m_sound; // the alarm's
    std::unique_ptr<Playback> m_playback;
};

void TestSoundBackMidRing::initTestCase() {
    QVERIFY(m_dir.isValid());
    const std::string path = m_dir.filePath("sine.wav").toStdString();
    QVERIFY(writeSine(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 441.0, 44100));
    const std::vector<char> bytes = readBytes(path);
    m_wav = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void TestSoundBackMidRing::ring(ThrowawayServer& server, bool muted) {
    m_playback.reset();
    m_sound.reset();
    m_there.reset();
    QVERIFY(server.start(sinkHolds(Persons, muted)));
    m_there.emplace("PULSE_SERVER", server.address());
    // What a row that failed mid-ring kept is not this one's person's.
    QFile::remove(m_dir.filePath("OrvaneVolume.json"));
    m_sound = createPulseSound();
    m_playback = std::make_unique<Playback>(*m_sound, m_dir.filePath("OrvaneVolume.json"));
    QVERIFY(sinkAt(Persons));
    QCOMPARE(sinkMuted(), std::optional<bool>(muted));

    m_playback->playImage(m_wav, Slider.volume());
    QTRY_VERIFY_WITH_TIMEOUT(sinkAt(Slider.volume().left), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(sinkMuted(), std::optional<bool>(false), 2000);
}

void TestSoundBackMidRing::heardThenPutBack(ThrowawayServer& server, bool muted) {
    // Within a few seconds, and so it stays.
    QTRY_VERIFY_WITH_TIMEOUT(sinkAt(Slider.volume().left), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(sinkMuted(), std::optional<bool>(false), 5000);
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        // The sine at half through a sink at about half (PulseAudio's cubic scale): about 0.06.
        QVERIFY(monitor.waitFor(
            [](const std::vector<float>& frames) {
                return peak(channelOf(frames, Monitor::Channels, 0)) > 0.02f;
            },
            5s));
    }
    QVERIFY(sinkAt(Slider.volume().left));
    QCOMPARE(m_playback->state(), SoundState::Ready);

    m_playback->stop();
    QTRY_VERIFY_WITH_TIMEOUT(sinkAt(Persons), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(sinkMuted(), std::optional<bool>(muted), 2000);
    m_playback.reset();
    m_sound.reset();
    m_there.reset();
}

void TestSoundBackMidRing::serverBackMidRing_data() {
    QTest::addColumn<bool>("muted");     // by the person, before the alarm
    QTest::addColumn<QString>("sinkIs"); // as the server comes back: "as it was" or "fresh"
    QTest::addColumn<bool>("backMuted"); // with "as it was"
    QTest::addRow("back as the person had it") << true << "as it was" << true;
    QTest::addRow("back at full volume") << true << "fresh" << false;
    QTest::addRow("back muted where the person had not muted it") << false << "as it was" << true;
}

void TestSoundBackMidRing::serverBackMidRing() {
    QFETCH(bool, muted);
    QFETCH(QString, sinkIs);
    QFETCH(bool, backMuted);
    ThrowawayServer server(m_dir.filePath("server").toStdString());
    ring(server, muted);
    if (QTest::currentTestFailed())
        return;

    server.kill(SIGKILL);
    QTRY_COMPARE_WITH_TIMEOUT(m_playback->state(), SoundState::NoServer, 5000);
    QVERIFY(server.start(sinkIs == "fresh" ? std::string() : sinkHolds(Persons, backMuted)));
    heardThenPutBack(server, muted);
}

void TestSoundBackMidRing::outputBackUnderItsNameMidRing_data() {
    QTest::addColumn<bool>("muted");  // by the person, before the alarm
    QTest::addColumn<bool>("atOnce"); // replaced in one step, as a device that resets
    QTest::addRow("replaced at once") << true << true;
    QTest::addRow("gone a while, back muted where the person had not muted it") << false << false;
}

void TestSoundBackMidRing::outputBackUnderItsNameMidRing() {
    QFETCH(bool, muted);
    QFETCH(bool, atOnce);
    ThrowawayServer server(m_dir.filePath("server").toStdString());
    ring(server, muted);
    if (QTest::currentTestFailed())
        return;

    const std::string comes =
        "load-module module-null-sink sink_name=" + Sink + "\n" + sinkHolds(Persons, true);
    if (atOnce) {
        QVERIFY(server.command("unload-module module-null-sink\n" + comes));
        // Each report answered the moment it comes, as an idle program's event loop does, not
        // at the pace the checks below look: ahead of the server's description of the new sink.
        QEventLoop answering;
        QTimer::singleShot(1s, &answering, &QEventLoop::quit);
        answering.exec();
    } else {
        QVERIFY(server.command("unload-module module-null-sink\n"));
        QTRY_VERIFY_WITH_TIMEOUT(m_playback->state() != SoundState::Ready, 5000);
        QTest::qWait(500);
        QVERIFY(server.command(comes));
    }
    heardThenPutBack(server, muted);
}

int main(int argc, char** argv) {
    return runAgainstTestServer<TestSoundBackMidRing>(argc, argv);
}

#include "tst_soundbackmidring.moc"
