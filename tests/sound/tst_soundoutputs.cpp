// SPDX-License-Identifier: MIT
// The alarm's volume over two outputs of the private sound server (scripts/with-test-pulse,
// PulseAudio or PipeWire): each output the alarm raised gets its own level back, and only its
// own, when another becomes the default mid-ring and when the one it rings on goes.
#include "Shell.h"
#include "SoundCheck.h"
#include "TestServer.h"
#include "alarm/Playback.h"
#include "platform/linux/sound/PulseSound.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

const std::string First = "orvane_test"; // the private server's own
const std::string Second = "orvane_second";
const VolumeLevel Slider(200); // 78 %

// The sink the one playback stream is on.
std::string streamSink() {
    return shellOutput("pactl list short sinks | awk -v i=\"$(pactl list short sink-inputs | "
                       "awk 'NR==1 {print $2}')\" '$1 == i {print $2}'");
}

bool near(const std::optional<Volume>& got, double level) {
    return got && std::fabs(got->left - level) < 0.002 && std::fabs(got->right - level) < 0.002;
}

} // namespace

class TestSoundOutputs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultChangesMidRing();
    void ringingOutputGoesMidRing();
    void theRecordHoldsWhatEachOutputHad();

private:
    void setUp(const std::string& output, double level, bool muted);
    QByteArray m_wav;
    std::string m_module; // the second output's
    QTemporaryDir m_dir;
    std::unique_ptr<Sound> m_sound;   // the alarm's
    std::unique_ptr<Sound> m_watcher; // another client, reading what the server holds
    std::unique_ptr<Playback> m_playback;
};

void TestSoundOutputs::initTestCase() {
    QVERIFY(m_dir.isValid());
    const std::string path = m_dir.filePath("sine.wav").toStdString();
    QVERIFY(writeSine(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 440.0, 44100));
    const std::vector<char> bytes = readBytes(path);
    m_wav = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    m_watcher = createPulseSound();
}

void TestSoundOutputs::init() {
    m_module = shellOutput("pactl load-module module-null-sink sink_name=" + Second);
    QVERIFY(!m_module.empty());
    QTRY_VERIFY_WITH_TIMEOUT(m_watcher->volume(Second).has_value(), 5000);
    m_sound = createPulseSound();
    m_playback = std::make_unique<Playback>(*m_sound, m_dir.filePath("OrvaneVolume.json"));
}

void TestSoundOutputs::cleanup() {
    m_playback.reset();
    m_sound.reset();
    // A test that failed mid-ring must not hand its record to the next.
    QFile::remove(m_dir.filePath("OrvaneVolume.json"));
    shell("pactl unload-module " + m_module + " 2> /dev/null; pactl set-default-sink " + First);
    QTRY_VERIFY_WITH_TIMEOUT(!m_watcher->volume(Second), 5000);
    setUp(First, 1.0, false);
}

void TestSoundOutputs::setUp(const std::string& output, double level, bool muted) {
    m_watcher->setVolume(Volume::both(level), output);
    m_watcher->setMuted(muted, output);
    // Until the alarm's own client has heard of it too.
    for (Sound* client : {m_watcher.get(), m_sound.get()}) {
        if (!client)
            continue;
        QTRY_VERIFY_WITH_TIMEOUT(near(client->volume(output), level), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(client->muted(output).value_or(!muted), muted, 2000);
    }
}

void TestSoundOutputs::defaultChangesMidRing() {
    // A change before the alarm counts: it starts on the default of the moment.
    QVERIFY(shell("pactl set-default-sink " + First));
    setUp(First, 0.30, true);
    setUp(Second, 0.40, false);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->output(), First, 2000);

    m_playback->playImage(m_wav, Slider.volume());
    QTRY_COMPARE_WITH_TIMEOUT(streamSink(), First, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(near(m_watcher->volume(First), Slider.volume().left), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->muted(First), std::optional<bool>(false), 2000);

    // A headset connects: the alarm stays where it is, and the headset is left alone.
    QVERIFY(shell("pactl set-default-sink " + Second));
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->output(), Second, 2000);
    QTest::qWait(300);
    QCOMPARE(streamSink(), First);
    QVERIFY(near(m_watcher->volume(First), Slider.volume().left));
    QVERIFY(near(m_watcher->volume(Second), 0.40));

    m_playback->stop();
    QTRY_VERIFY_WITH_TIMEOUT(near(m_watcher->volume(First), 0.30), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->muted(First), std::optional<bool>(true), 2000);
    QVERIFY(near(m_watcher->volume(Second), 0.40));
    QCOMPARE(m_watcher->muted(Second), std::optional<bool>(false));
}

void TestSoundOutputs::ringingOutputGoesMidRing() {
    QVERIFY(shell("pactl set-default-sink " + Second));
    setUp(Second, 0.30, false);
    setUp(First, 0.40, true);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->output(), Second, 2000);

    m_playback->playImage(m_wav, Slider.volume());
    QTRY_COMPARE_WITH_TIMEOUT(streamSink(), Second, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(near(m_watcher->volume(Second), Slider.volume().left), 2000);

    // Headphones pulled: the alarm goes on where the server puts it, at the alarm's level.
    QVERIFY(shell("pactl unload-module " + m_module));
    QTRY_COMPARE_WITH_TIMEOUT(streamSink(), First, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(near(m_watcher->volume(First), Slider.volume().left), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->muted(First), std::optional<bool>(false), 2000);

    // What is left gets its own level back, not the gone output's.
    m_playback->stop();
    QTRY_VERIFY_WITH_TIMEOUT(near(m_watcher->volume(First), 0.40), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->muted(First), std::optional<bool>(true), 2000);
}

void TestSoundOutputs::theRecordHoldsWhatEachOutputHad() {
    // Written before the level is raised, per output by name, and gone once all is put back.
    const QString record = m_dir.filePath("OrvaneVolume.json");
    QVERIFY(shell("pactl set-default-sink " + Second));
    setUp(Second, 0.30, true);
    QTRY_COMPARE_WITH_TIMEOUT(m_watcher->output(), Second, 2000);
    m_playback->playImage(m_wav, Slider.volume());
    QVERIFY(QFile::exists(record));
    VolumeRecord kept(record);
    auto outputs = kept.read();
    QCOMPARE(outputs.size(), std::size_t(1));
    QCOMPARE(outputs[0].output, Second);
    QVERIFY(near(outputs[0].volume, 0.30));
    QCOMPARE(outputs[0].muted, std::optional<bool>(true));

    QVERIFY(shell("pactl unload-module " + m_module));
    QTRY_VERIFY_WITH_TIMEOUT(kept.read().size() == 2, 5000);
    QCOMPARE(kept.read()[1].output, First);

    m_playback->stop();
    QVERIFY(!QFile::exists(record));
}

int main(int argc, char** argv) {
    return runAgainstTestServer<TestSoundOutputs>(argc, argv);
}

#include "tst_soundoutputs.moc"
