// SPDX-License-Identifier: MIT
// The Linux sound backend with a sound file on slow storage (a disk spinning up, a stalled
// network mount), stood in for by an opener that waits until the test lets it, against a
// private PulseAudio server (scripts/with-test-pulse).
#include "ModelHarness.h"
#include "Monitor.h"
#include "SoundCheck.h"
#include "SoundReports.h"
#include "TestServer.h"
#include "platform/linux/sound/AudioSource.h"
#include "platform/linux/sound/PulseSound.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int Rate = Monitor::Rate;
constexpr double SineFreq = 441;
constexpr double HighFreq = 1000;

// Opening a file waits until the test lets it, 6 s at most. Threads left waiting keep it.
class Gate {
public:
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    static SoundFileOpener opener(std::shared_ptr<Gate> gate) {
        return [gate](const std::string& fileName, Complaint complain) {
            {
                std::unique_lock<std::mutex> lock(gate->m_mutex);
                // Not forever: a caller that waits for the file fails the test instead of
                // hanging it.
                gate->m_changed.wait_for(lock, 6s, [&] { return gate->m_open; });
            }
            return openSoundFile(fileName, std::move(complain));
        };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

class TestSoundSlowFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void alarmRingsTheToneUntilTheFileOpens();
    void fileOpenedTooLateIsDropped_data();
    void fileOpenedTooLateIsDropped();
    void fileOpenedAheadPlaysAtOnce_data();
    void fileOpenedAheadPlaysAtOnce();

private:
    // The left channel of `frames` frames of the recording from frame `from` on, once there.
    std::vector<float> heardFrom(std::size_t from, std::size_t frames) {
        return channelOf(m_monitor->waitFrames(from, frames), 2, 0, from, frames);
    }

    // Half a second playing now at `frequency`, at full level if it can be heard so. The server's
    // graph (PipeWire's, under load) now and then skips a period, which lowers a half second's
    // level by a few per cent; the next half second is heard then, up to three in all. A sound
    // of ours at a wrong level is wrong in every one.
    std::vector<float> heardAtLevel(double frequency, double level) {
        std::vector<float> heard;
        for (int tries = 0; tries < 3; ++tries) {
            heard = heardFrom(m_monitor->playingNow() + Rate / 4, Rate / 2);
            if (std::fabs(amplitudeAt(heard, frequency, Rate) - level) < 0.01)
                break;
        }
        return heard;
    }

    // The frame where sound began, waiting up to `limit` for it; npos when none came.
    std::size_t onset(std::chrono::seconds limit) {
        std::size_t found = std::string::npos;
        m_monitor->waitFor(
            [&](const std::vector<float>& s) {
                found = firstLoud(channelOf(s, 2, 0));
                return found != std::string::npos;
            },
            limit);
        return found;
    }

    QTemporaryDir m_dir;
    std::string m_sine;
    std::string m_high;
    std::vector<char> m_highImage;
    std::unique_ptr<Monitor> m_monitor;
};

void TestSoundSlowFile::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_sine = m_dir.filePath("sine.wav").toStdString();
    m_high = m_dir.filePath("high.wav").toStdString();
    QVERIFY(writeSine(m_sine, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, SineFreq, 8800));
    QVERIFY(writeSine(m_high, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 1, HighFreq, Rate));
    m_highImage = readBytes(m_high);
    m_monitor = std::make_unique<Monitor>();
    QVERIFY(m_monitor->recording());
    QVERIFY(m_monitor->waitFrames(0, Rate / 10).size() >= std::size_t(Rate / 10 * 2));
    // Software volume other than 100 % would scale what the monitor hears.
    auto sound = createPulseSound();
    sound->setVolume(Volume::both(1.0));
    sound->setMuted(false);
}

// The alarm's own model on the real backend: the window's thread rings and goes on.
void TestSoundSlowFile::alarmRingsTheToneUntilTheFileOpens() {
    const auto gate = std::make_shared<Gate>();
    const auto releaseAtEnd = qScopeGuard([gate] { gate->release(); });
    SoundReports heard; // outlives the sound, which tells it
    auto sound = createPulseSound(Gate::opener(gate));
    AlarmFakes fakes;
    Alarm alarm({fakes.clock, *sound, fakes.sleepInhibitor, fakes.wakeTimer, fakes.powerEvents},
                Settings(fakes.dir.path() + u'/'));
    // In place of the alarm's own listener.
    sound->setListener(heard.listener());
    alarm.setSoundFile(QString::fromStdString(m_sine));
    alarm.setLevel(VolumeLevel(255)); // full: what the monitor hears is what was played
    m_monitor->clear();
    const std::size_t asked = m_monitor->playingNow();
    const auto start = SteadyClock::now();
    alarm.ring();
    // A bound that catches a wait for the file, not a speed target.
    QVERIFY(SteadyClock::now() - start < 1s);
    QVERIFY(alarm.isPlaying());

    // Quiet for two seconds, then the tone while the file is still not open.
    const std::size_t toneAt = onset(6s);
    QVERIFY(toneAt != std::string::npos);
    QVERIFY2(toneAt >= asked + Rate * 19 / 10 && toneAt <= asked + Rate * 7 / 2,
             qPrintable(QString("the tone came %1 ms after the call")
                            .arg((double(toneAt) - double(asked)) * 1000 / Rate)));
    const auto tone = heardFrom(toneAt + Rate / 100, Rate / 2);
    QVERIFY(amplitudeAt(tone, AlarmToneHigh, Rate) > 0.05);
    QVERIFY(amplitudeAt(tone, AlarmToneLow, Rate) > 0.05);
    QCOMPARE(heard.count(SoundState::Ready, "has not opened"), 1);

    // Open at last: the file takes the tone's place.
    gate->release();
    const auto file = heardAtLevel(SineFreq, 0.5);
    QCOMPARE(file.size(), std::size_t(Rate / 2));
    QVERIFY(std::fabs(amplitudeAt(file, SineFreq, Rate) - 0.5) < 0.01);
    QVERIFY(amplitudeAt(file, AlarmToneHigh, Rate) < 0.005);
    alarm.stop();
}

void TestSoundSlowFile::fileOpenedTooLateIsDropped_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("stopped") << false;
    QTest::newRow("another sound plays") << true;
}

void TestSoundSlowFile::fileOpenedTooLateIsDropped() {
    QFETCH(bool, replaced);
    const auto gate = std::make_shared<Gate>();
    const auto releaseAtEnd = qScopeGuard([gate] { gate->release(); });
    auto sound = createPulseSound(Gate::opener(gate));
    sound->playFileLoop(m_sine);
    if (replaced)
        sound->playMemoryLoop(m_highImage);
    else
        sound->stop();
    // Past the time the tone would stand in, and with the file open.
    std::this_thread::sleep_for(2500ms);
    gate->release();
    const auto after = replaced ? heardAtLevel(HighFreq, 0.5)
                                : heardFrom(m_monitor->playingNow() + Rate / 4, Rate / 2);
    QCOMPARE(after.size(), std::size_t(Rate / 2));
    QVERIFY(amplitudeAt(after, SineFreq, Rate) < 0.005);
    // The high sound shares its pitch with the tone's first: the tone shows by its second.
    QVERIFY(amplitudeAt(after, AlarmToneLow, Rate) < 0.005);
    if (replaced)
        QVERIFY(std::fabs(amplitudeAt(after, HighFreq, Rate) - 0.5) < 0.01);
    else
        QCOMPARE(peak(after), 0.0f);
    sound->stop();
}

void TestSoundSlowFile::fileOpenedAheadPlaysAtOnce_data() {
    QTest::addColumn<bool>("sameFile");
    QTest::newRow("the file opened ahead") << true;
    QTest::newRow("another file than the one opened ahead") << false;
}

void TestSoundSlowFile::fileOpenedAheadPlaysAtOnce() {
    QFETCH(bool, sameFile);
    const auto gate = std::make_shared<Gate>();
    const auto releaseAtEnd = qScopeGuard([gate] { gate->release(); });
    if (!sameFile)
        gate->release();
    // The open ahead is quick; any later one stalls, as on a mount that has just gone dead.
    const auto opens = std::make_shared<std::atomic<int>>(0);
    auto sound = createPulseSound([opens, slow = Gate::opener(gate)](const std::string& fileName,
                                                                     Complaint complain) {
        auto source = *opens == 0 ? openSoundFile(fileName, complain) : slow(fileName, complain);
        ++*opens;
        return source;
    });
    sound->openAhead(sameFile ? m_sine : m_high);
    QTRY_COMPARE(opens->load(), 1);
    // Nothing plays ahead; from a quarter second on, as the last test's sound may still be
    // leaving the server.
    QCOMPARE(peak(heardFrom(m_monitor->playingNow() + Rate / 4, Rate / 10)), 0.0f);

    m_monitor->clear();
    const std::size_t asked = m_monitor->playingNow();
    sound->playFileLoop(m_sine);
    const std::size_t heardAt = onset(3s);
    QVERIFY(heardAt != std::string::npos);
    // Long before the tone would stand in for a file still opening.
    QVERIFY2(heardAt <= asked + Rate / 4,
             qPrintable(QString("heard %1 ms after the call")
                            .arg((double(heardAt) - double(asked)) * 1000 / Rate)));
    const auto file = heardAtLevel(SineFreq, 0.5);
    QVERIFY(std::fabs(amplitudeAt(file, SineFreq, Rate) - 0.5) < 0.01);
    QVERIFY(amplitudeAt(file, HighFreq, Rate) < 0.005);
    QCOMPARE(opens->load(), sameFile ? 1 : 2);
    sound->stop();
}

int main(int argc, char** argv) {
    return runAgainstTestServer<TestSoundSlowFile>(argc, argv);
}

#include "tst_soundslowfile.moc"
