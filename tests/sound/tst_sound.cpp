// SPDX-License-Identifier: MIT
// The Linux sound backend's playing against a private PulseAudio server
// (scripts/with-test-pulse): what it plays is read back from the null sink's monitor.
#include "Monitor.h"
#include "SoundCheck.h"
#include "SoundReports.h"
#include "TestServer.h"
#include "platform/linux/sound/AudioSource.h"
#include "platform/linux/sound/PulseSound.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rate = Monitor::Rate;
constexpr double SineFreq = 441; // 100 samples a cycle at 44.1 kHz
constexpr long long SineFrames = 8800;
constexpr double HighFreq = 1000;

} // namespace

class TestSound : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playsLoopsAndStops_data();
    void playsLoopsAndStops();
    void newPlayReplacesTheOld();
    void stopWhenQuietDoesNothing();
    void unplayableFileRingsTheTone_data();
    void unplayableFileRingsTheTone();
    void noServerIsHarmless();
    void silentServerCannotHangTheCaller();
    void serverThatComesBackPlaysAgain();

private:
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }
    // Waits for the sound to arrive, then returns `frames` frames of its left
    // channel, skipping the first few milliseconds. `onset`: the frame where it began.
    std::vector<float> hear(Monitor& monitor, std::size_t frames, std::size_t* onset = nullptr);
    std::vector<float> hear(std::size_t frames, std::size_t* onset = nullptr) {
        return hear(*m_monitor, frames, onset);
    }
    // The left channel of `frames` frames of the recording from frame `from` on, once there.
    std::vector<float> heardFrom(std::size_t from, std::size_t frames);

    QTemporaryDir m_dir;
    std::string m_sine; // SineFreq, stereo, whole cycles: loops into itself
    std::string m_high; // HighFreq, mono
    // Copies of these are handed to the backend, which keeps them.
    std::vector<char> m_sineImage, m_highImage;
    std::unique_ptr<Monitor> m_monitor;
    SoundReports m_reports; // outlives m_sound, which tells it
    std::unique_ptr<Sound> m_sound;
};

void TestSound::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_sine = path("sine.wav");
    m_high = path("high.wav");
    QVERIFY(writeSine(m_sine, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, SineFreq, SineFrames));
    QVERIFY(writeSine(m_high, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 1, HighFreq, Rate));
    m_sineImage = readBytes(m_sine);
    m_highImage = readBytes(m_high);
    m_monitor = std::make_unique<Monitor>();
    QVERIFY(m_monitor->recording());
    // A sink fresh from the server's start may sleep for a while before it plays, even silence;
    // the tests start from a sink that plays.
    QVERIFY(m_monitor->waitFrames(0, Rate / 10).size() >= std::size_t(Rate / 10 * 2));
    m_sound = createPulseSound();
    m_sound->setListener(m_reports.listener());
}

void TestSound::init() {
    // Software volume other than 100 % would scale what the monitor hears.
    m_sound->setVolume(Volume::both(1.0));
    m_sound->setMuted(false);
    m_reports.clear();
}

void TestSound::cleanup() {
    m_sound->stop();
}

std::vector<float> TestSound::hear(Monitor& monitor, std::size_t frames, std::size_t* onsetAt) {
    const std::size_t skip = Rate / 100;
    std::size_t onset = std::string::npos;
    // Long enough for a machine under load; the onset itself is measured in frames.
    monitor.waitFor(
        [&](const std::vector<float>& s) {
            onset = firstLoud(channelOf(s, 2, 0));
            return onset != std::string::npos;
        },
        5s);
    if (onsetAt)
        *onsetAt = onset;
    if (onset == std::string::npos)
        return {};
    const auto all = monitor.waitFrames(onset + skip, frames);
    return channelOf(all, 2, 0, onset + skip, frames);
}

std::vector<float> TestSound::heardFrom(std::size_t from, std::size_t frames) {
    return channelOf(m_monitor->waitFrames(from, frames), 2, 0, from, frames);
}

void TestSound::playsLoopsAndStops_data() {
    QTest::addColumn<bool>("fromMemory");
    QTest::newRow("by name") << false;
    QTest::newRow("from memory") << true;
}

void TestSound::playsLoopsAndStops() {
    QFETCH(bool, fromMemory);
    // 0.7 s of a 0.2 s file: three loop points, none of which may show. A fault of ours shows
    // in every try; a server on a loaded machine (PipeWire without real-time scheduling for
    // all its parts) may now and then skip one period of the whole graph, which does not
    // come back in the next try.
    std::size_t onset = 0, asked = 0;
    std::vector<float> heard;
    double jump = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            // The last try's sound must be gone before this one listens for its own.
            m_sound->stop();
            const std::size_t stopped = m_monitor->playingNow();
            QCOMPARE(peak(heardFrom(stopped + Rate / 4, Rate / 10)), 0.0f);
        }
        m_monitor->clear();
        asked = m_monitor->playingNow();
        if (fromMemory)
            m_sound->playMemoryLoop(m_sineImage);
        else
            m_sound->playFileLoop(m_sine);
        heard = hear(30000, &onset);
        jump = heard.empty() ? 1 : worstSineBreak(heard, SineFreq, Rate);
        if (heard.size() == 30000 && longestQuiet(heard) < 5 && jump < 0.005)
            break;
        qInfo("a gap or a click in try %d; trying again", attempt + 1);
    }
    QCOMPARE(heard.size(), std::size_t(30000));
    // Counted in the sink's own frames: a recording held up on a busy machine changes nothing.
    QVERIFY2(onset <= asked + Rate / 4,
             qPrintable(QString("heard %1 ms after the call").arg((onset - asked) * 1000 / Rate)));
    QVERIFY(std::fabs(amplitudeAt(heard, SineFreq, Rate) - 0.5) < 0.01);
    QVERIFY2(longestQuiet(heard) < 5, "a gap in the sound");
    QVERIFY2(jump < 0.005, qPrintable(QString("a click of %1").arg(jump)));

    // From a quarter second after the call on, nothing.
    const std::size_t stopped = m_monitor->playingNow();
    m_sound->stop();
    const auto after = heardFrom(stopped + Rate / 4, Rate / 2);
    QCOMPARE(after.size(), std::size_t(Rate / 2));
    QCOMPARE(peak(after), 0.0f);
}

void TestSound::newPlayReplacesTheOld() {
    // As above: a period the server's graph skipped lowers the level heard, and is tried again.
    std::vector<float> settled;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            m_sound->stop();
            QCOMPARE(peak(heardFrom(m_monitor->playingNow() + Rate / 4, Rate / 10)), 0.0f);
        }
        m_monitor->clear();
        m_sound->playFileLoop(m_sine);
        QVERIFY(!hear(Rate / 10).empty());
        const std::size_t asked = m_monitor->playingNow();
        m_sound->playMemoryLoop(m_highImage);
        // From a quarter second after the call only the new sound is there.
        settled = heardFrom(asked + Rate / 4, Rate / 2);
        if (settled.size() == std::size_t(Rate / 2) && longestQuiet(settled) < 5)
            break;
        qInfo("a gap in try %d; trying again", attempt + 1);
    }
    QCOMPARE(settled.size(), std::size_t(Rate / 2));
    QVERIFY(amplitudeAt(settled, SineFreq, Rate) < 0.005);
    QVERIFY(std::fabs(amplitudeAt(settled, HighFreq, Rate) - 0.5) < 0.01);
}

void TestSound::stopWhenQuietDoesNothing() {
    SoundReports heard;
    auto fresh = createPulseSound();
    fresh->setListener(heard.listener());
    fresh->stop();
    fresh->stop();
    m_sound->stop();
    m_sound->stop();
    fresh.reset();
    QVERIFY2(heard.all().empty(), heard.text().c_str());
    QVERIFY2(m_reports.all().empty(), m_reports.text().c_str());
    // What the sink plays from just after the calls: the last test's sound may still be on its
    // way to the listener.
    const auto after = heardFrom(m_monitor->playingNow() + Rate / 50, Rate / 4);
    QCOMPARE(after.size(), std::size_t(Rate / 4));
    QCOMPARE(peak(after), 0.0f);
}

void TestSound::unplayableFileRingsTheTone_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("corrupt") << QByteArray("RIFF\x10\0\0\0WAVEfmt garbage", 24);
    const std::string made = path("made.wav");
    QVERIFY(writeSine(made, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, SineFreq, Rate, 0.0));
    const auto silent = readBytes(made);
    QTest::newRow("silent") << QByteArray(silent.data(), int(silent.size()));
    QVERIFY(writeSine(made, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, SineFreq, 1));
    const auto oneFrame = readBytes(made);
    QTest::newRow("one frame") << QByteArray(oneFrame.data(), int(oneFrame.size()));
}

void TestSound::unplayableFileRingsTheTone() {
    QFETCH(QByteArray, content);
    const std::string file = path("alarm.wav");
    std::remove(file.c_str());
    if (!content.isNull())
        writeBytes(file, std::vector<char>(content.begin(), content.end()));
    m_monitor->clear();
    m_sound->playFileLoop(file);
    // Told as a line for the log: the sound system itself is fine.
    QVERIFY(m_reports.waitFor(SoundState::Ready, file, 2s));
    QCOMPARE(m_reports.count(SoundState::Ready, file), 1);
    QCOMPARE(m_reports.all().size(), std::size_t(1));
    const auto heard = hear(Rate);
    QVERIFY(amplitudeAt(heard, AlarmToneHigh, Rate) > 0.05);
    QVERIFY(amplitudeAt(heard, AlarmToneLow, Rate) > 0.05);
}

void TestSound::noServerIsHarmless() {
    const ScopedEnv nowhere("PULSE_SERVER", "unix:" + path("nobody-listens"));
    SoundReports heard;
    StderrCapture err;
    auto lonely = createPulseSound();
    lonely->setListener(heard.listener());
    QVERIFY(!lonely->volume());
    QVERIFY(!lonely->muted());
    lonely->setVolume(Volume::both(1.0));
    lonely->setMuted(false);
    QCOMPARE(lonely->probe(), SoundState::NoServer);
    // Bounds that catch a hang, not a speed target.
    const auto start = Clock::now();
    lonely->playFileLoop(m_sine);
    lonely->stop();
    lonely->playFileLoop(m_sine);
    QVERIFY(Clock::now() - start < 1s);
    // Told once the file is open, which happens apart.
    QVERIFY2(heard.waitFor(SoundState::NoServer, "no sound server", 2s), heard.text().c_str());
    QCOMPARE(heard.count(SoundState::NoServer, "output volume"), 2);
    QCOMPARE(heard.count(SoundState::NoServer, "mute"), 2);
    lonely.reset();
    // The listener hears it all; the backend itself prints nothing.
    QCOMPARE(err.text(), std::string());
}

void TestSound::silentServerCannotHangTheCaller() {
    // Takes connections and never answers.
    const std::string socketPath = path("mute");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(listen(listener, 16), 0);
    {
        const ScopedEnv mute("PULSE_SERVER", "unix:" + socketPath);
        auto start = Clock::now();
        auto lonely = createPulseSound();
        QVERIFY(!lonely->volume());
        lonely->setVolume(Volume::both(0.0));
        QVERIFY(Clock::now() - start < 2s);
        start = Clock::now();
        QVERIFY(!lonely->muted());
        QCOMPARE(lonely->probe(), SoundState::NoServer);
        QVERIFY(Clock::now() - start < 2s);
        start = Clock::now();
        lonely->playFileLoop(m_sine);
        lonely->stop();
        lonely.reset();
        QVERIFY(Clock::now() - start < 1s);
    }
    close(listener);
}

void TestSound::serverThatComesBackPlaysAgain() {
    ThrowawayServer server(path("srv"));
    QVERIFY(server.start());
    const ScopedEnv there("PULSE_SERVER", server.address());
    SoundReports heard;
    auto sound = createPulseSound();
    sound->setListener(heard.listener());
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        sound->playFileLoop(m_sine);
        QVERIFY(!hear(monitor, Rate / 10).empty());
    }

    // Gone while ringing: the owner hears of it, and calls stay quick and safe.
    server.kill(SIGKILL);
    QVERIFY2(heard.waitForStates({SoundState::NoServer}, 2s), heard.text().c_str());
    auto start = Clock::now();
    sound->playFileLoop(m_sine);
    QVERIFY(!sound->volume());
    QVERIFY(Clock::now() - start < 1s);

    // Back again: the owner hears that too, and the alarm that was still wanted rings by
    // itself...
    QVERIFY(server.start());
    QVERIFY2(heard.waitForStates({SoundState::NoServer, SoundState::Ready}, 5s),
             heard.text().c_str());
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        QVERIFY(!hear(monitor, Rate / 10).empty());
    }

    // ...but one stopped while the server was away stays stopped.
    server.kill(SIGKILL);
    sound->stop();
    QVERIFY(server.start());
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        QCOMPARE(peak(monitor.waitFrames(0, Rate * 3 / 2)), 0.0f);
        // And the next play is heard.
        sound->playFileLoop(m_sine);
        const auto played = hear(monitor, Rate / 5);
        QVERIFY(!played.empty());
        QVERIFY(std::fabs(amplitudeAt(played, SineFreq, Rate) - 0.5) < 0.01);
    }
    sound->stop();
    QCOMPARE(heard.all().back().state, SoundState::Ready);
}

int main(int argc, char** argv) {
    return runAgainstTestServer<TestSound>(argc, argv);
}

#include "tst_sound.moc"
