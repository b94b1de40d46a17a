// The Linux sound backend against a private PulseAudio server (scripts/with-test-pulse):
// what it plays is read back from the null sink's monitor.
#include "Sound.h"
#include "Monitor.h"
#include "SoundCheck.h"
#include "linux/AudioSource.h"
#include "linux/VolumeMap.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <sndfile.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = Monitor::kRate;
constexpr double kSineFreq = 441; // 100 samples a cycle at 44.1 kHz
constexpr long long kSineFrames = 8800;
constexpr double kHighFreq = 1000;

// Holds what the process writes to standard error, from any thread.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = dup(2);
        file_ = std::tmpfile();
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() { text(); }
    std::string text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char buffer[4096];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
                text_.append(buffer, n);
            std::fclose(file_);
        }
        return text_;
    }

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
    std::string text_;
};

int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool canConnect(const std::string& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// A second PulseAudio server of the test's own, which it may kill and start again.
class ThrowawayServer {
public:
    explicit ThrowawayServer(const std::string& dir) : dir_(dir) {
        mkdir(dir_.c_str(), 0700);
        mkdir((dir_ + "/home").c_str(), 0700);
    }
    ~ThrowawayServer() { kill(SIGTERM); }
    std::string socket() const { return dir_ + "/native"; }
    std::string address() const { return "unix:" + socket(); }

    bool start() {
        std::vector<std::string> env = {"HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + dir_,
                                        "XDG_CONFIG_HOME=" + dir_ + "/home"};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0 &&
                entry.rfind("PULSE_", 0) != 0)
                env.push_back(entry);
        }
        std::vector<std::string> args = {
            "pulseaudio",
            "-n",
            "--daemonize=no",
            "--system=no",
            "--exit-idle-time=-1",
            "--use-pid-file=no",
            "--realtime=no",
            "--high-priority=no",
            "--log-target=file:" + dir_ + "/log",
            "--load=module-null-sink sink_name=orvane_test",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket()};
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 500; ++i) {
            if (canConnect(socket()))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    void kill(int signal) {
        if (pid_ <= 0)
            return;
        ::kill(pid_, signal);
        for (int i = 0; i < 500 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, WNOHANG);
        pid_ = -1;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// Where the chunks of a WAV file that libsndfile wrote sit.
struct WavLayout {
    std::size_t fmt;  // start of the "fmt " chunk
    std::size_t data; // start of the "data" chunk
};

WavLayout layoutOf(const std::vector<unsigned char>& wav) {
    const std::string text(wav.begin(), wav.end());
    return {text.find("fmt "), text.find("data")};
}

void put16(std::vector<unsigned char>& bytes, std::size_t at, unsigned value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = (value >> 8) & 0xFF;
}

void put32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

} // namespace

class SoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Decoding, without the server
    void decodesFormatsSeamlessly_data();
    void decodesFormatsSeamlessly();
    void badSoundsGiveTheAlarmTone_data();
    void badSoundsGiveTheAlarmTone();
    void alarmToneAlternatesTwoPitches();
    void volumeWordMapsOntoChannels_data();
    void volumeWordMapsOntoChannels();
    void everyLevelSurvivesTheSinkScale();

    // Against the server
    void volumeRoundTripsExactly();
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
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }
    // Waits for the sound to arrive, then returns `frames` frames of its left
    // channel, skipping the first few milliseconds.
    std::vector<float> hear(Monitor& monitor, std::size_t frames);
    std::vector<float> hear(std::size_t frames) { return hear(*monitor_, frames); }
    // True once a stretch of pure silence arrives within the timeout.
    bool fallsSilent(std::chrono::milliseconds timeout);

    QTemporaryDir dir_;
    std::string sine_; // kSineFreq, stereo, whole cycles: loops into itself
    std::string high_; // kHighFreq, mono
    // Images the backend plays; they outlive every play, as callers must ensure.
    std::vector<unsigned char> sineImage_, highImage_;
    std::unique_ptr<Monitor> monitor_;
    std::unique_ptr<Sound> sound_;
};

void SoundTest::initTestCase() {
    QVERIFY(dir_.isValid());
    sine_ = path("sine.wav");
    high_ = path("high.wav");
    QVERIFY(writeSine(sine_, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, kSineFreq, kSineFrames));
    QVERIFY(writeSine(high_, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 1, kHighFreq, kRate));
    sineImage_ = readBytes(sine_);
    highImage_ = readBytes(high_);
    monitor_ = std::make_unique<Monitor>();
    QVERIFY(monitor_->recording());
    sound_ = createPlatformSound();
}

void SoundTest::init() {
    // Software volume below 100 % would scale what the monitor hears.
    sound_->setVolume(0xFFFFFFFF);
}

void SoundTest::cleanup() {
    sound_->stop();
}

std::vector<float> SoundTest::hear(Monitor& monitor, std::size_t frames) {
    const std::size_t skip = kRate / 100;
    std::size_t onset = std::string::npos;
    monitor.waitFor(
        [&](const std::vector<float>& s) {
            onset = firstLoud(channelOf(s, 2, 0));
            return onset != std::string::npos;
        },
        3s);
    if (onset == std::string::npos)
        return {};
    const auto all = monitor.waitFrames(onset + skip, frames);
    return channelOf(all, 2, 0, onset + skip, frames);
}

bool SoundTest::fallsSilent(std::chrono::milliseconds timeout) {
    const std::size_t stretch = kRate / 5;
    monitor_->clear();
    return monitor_->waitFor(
        [&](const std::vector<float>& s) {
            const auto left = channelOf(s, 2, 0);
            return left.size() >= stretch &&
                   peak(std::vector<float>(left.end() - stretch, left.end())) == 0.0f;
        },
        timeout);
}

void SoundTest::decodesFormatsSeamlessly_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("fromMemory");
    QTest::addColumn<double>("tolerance");
    const struct {
        const char* name;
        int format;
        double tolerance;
    } formats[] = {
        {"PCM 8", SF_FORMAT_PCM_U8, 0.01},       {"PCM 16", SF_FORMAT_PCM_16, 1e-4},
        {"PCM 24", SF_FORMAT_PCM_24, 1e-6},      {"PCM 32", SF_FORMAT_PCM_32, 1e-6},
        {"float", SF_FORMAT_FLOAT, 1e-6},        {"double", SF_FORMAT_DOUBLE, 1e-6},
        {"A-law", SF_FORMAT_ALAW, 0.02},         {"u-law", SF_FORMAT_ULAW, 0.02},
        {"IMA ADPCM", SF_FORMAT_IMA_ADPCM, 0.2}, {"MS ADPCM", SF_FORMAT_MS_ADPCM, 0.1},
    };
    for (const auto& f : formats) {
        QTest::addRow("%s by name", f.name) << f.format << false << f.tolerance;
        QTest::addRow("%s from memory", f.name) << f.format << true << f.tolerance;
    }
}

// Three times round the loop must give the sine with no seam, whatever the encoding.
void SoundTest::decodesFormatsSeamlessly() {
    QFETCH(int, format);
    QFETCH(bool, fromMemory);
    QFETCH(double, tolerance);
    const std::string file = path("format.wav");
    const long long frames = 20400;
    QVERIFY(writeSine(file, SF_FORMAT_WAV | format, kRate, 2, kSineFreq, frames));
    // ADPCM pads its last block with silence, which then belongs to the sound.
    SF_INFO info{};
    SNDFILE* probe = sf_open(file.c_str(), SFM_READ, &info);
    QVERIFY(probe);
    sf_close(probe);
    const auto loop = static_cast<std::size_t>(info.frames);
    QVERIFY(loop >= std::size_t(frames));

    const auto image = readBytes(file);
    StderrCapture err;
    auto source = fromMemory ? openSoundImage(image.data(), image.size()) : openSoundFile(file);
    QCOMPARE(err.text(), std::string());
    QVERIFY(!source->playsAlarmTone());
    QCOMPARE(source->rate(), kRate);
    QCOMPARE(source->channels(), 2);

    std::vector<float> out(3 * loop * 2);
    // Odd-sized pieces, as the server asks for them.
    for (std::size_t at = 0; at < out.size() / 2;) {
        const std::size_t n = std::min<std::size_t>(997, out.size() / 2 - at);
        source->fill(out.data() + at * 2, n);
        at += n;
    }
    double worst = 0;
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const std::size_t t = i % loop;
        if (t >= std::size_t(frames))
            continue;
        const double want = 0.5 * std::sin(2 * M_PI * kSineFreq * double(t) / kRate);
        worst = std::max({worst, std::fabs(out[2 * i] - want), std::fabs(out[2 * i + 1] - want)});
    }
    QVERIFY2(worst < tolerance, qPrintable(QString("worst error %1").arg(worst)));
    // Each time round is the same sound, to the bit.
    QVERIFY(std::equal(out.begin(), out.begin() + long(2 * loop), out.begin() + long(2 * loop)));
    QVERIFY(std::equal(out.begin(), out.begin() + long(2 * loop), out.begin() + long(4 * loop)));
}

void SoundTest::badSoundsGiveTheAlarmTone_data() {
    QTest::addColumn<QByteArray>("content"); // null: no file; "<dir>": a directory
    QTest::addColumn<bool>("fromMemory");
    QTest::addColumn<bool>("tone");

    const std::string good = path("good.wav");
    QVERIFY(writeSine(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, kSineFreq, kSineFrames));
    const auto wav = readBytes(good);
    const WavLayout at = layoutOf(wav);
    QVERIFY(at.fmt != std::string::npos && at.data != std::string::npos);
    const auto bytes = [](std::vector<unsigned char> v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size()));
    };
    const auto patched = [&](std::size_t offset, std::uint32_t value, int width) {
        auto copy = wav;
        width == 2 ? put16(copy, offset, value) : put32(copy, offset, value);
        return bytes(copy);
    };
    const auto cut = [&](std::size_t size) {
        return bytes(std::vector<unsigned char>(wav.begin(), wav.begin() + long(size)));
    };

    QTest::newRow("missing file") << QByteArray() << false << true;
    QTest::newRow("directory") << QByteArray("<dir>") << false << true;
    QTest::newRow("empty file") << QByteArray("") << false << true;
    QTest::newRow("not a WAV") << QByteArray("07:00 wake up\n") << false << true;
    QTest::newRow("cut inside the header") << cut(at.fmt + 10) << false << true;
    QTest::newRow("header, no data") << cut(at.data + 8) << false << true;
    QTest::newRow("zero channels") << patched(at.fmt + 10, 0, 2) << false << true;
    QTest::newRow("rate 0 Hz") << patched(at.fmt + 12, 0, 4) << false << true;
    QTest::newRow("rate 500 Hz") << patched(at.fmt + 12, 500, 4) << false << true;
    QTest::newRow("rate 2^31-1 Hz") << patched(at.fmt + 12, 0x7FFFFFFF, 4) << false << true;
    QTest::newRow("garbage in memory") << QByteArray(4096, '\x5A') << true << true;
    QTest::newRow("empty memory image") << QByteArray() << true << true;
    // What is there of the sound is still the sound the user chose.
    QTest::newRow("cut inside the data") << cut(at.data + 8 + 4000) << false << false;
    QTest::newRow("data size says more than there is")
        << patched(at.data + 4, 0x7FFFFFF0, 4) << false << false;
    QTest::newRow("cut inside the data, in memory") << cut(at.data + 8 + 4000) << true << false;
}

void SoundTest::badSoundsGiveTheAlarmTone() {
    QFETCH(QByteArray, content);
    QFETCH(bool, fromMemory);
    QFETCH(bool, tone);

    const std::string file = path("bad sound.wav");
    std::remove(file.c_str());
    rmdir(file.c_str());
    if (content == "<dir>")
        mkdir(file.c_str(), 0700);
    else if (!content.isNull())
        writeBytes(file, std::vector<unsigned char>(content.begin(), content.end()));

    StderrCapture err;
    auto source = fromMemory ? openSoundImage(content.isEmpty() ? nullptr : content.constData(),
                                              std::size_t(content.size()))
                             : openSoundFile(file);
    const std::string said = err.text();
    QCOMPARE(source->playsAlarmTone(), tone);
    if (!tone) {
        QCOMPARE(said, std::string());
        return;
    }
    QCOMPARE(lineCount(said), 1);
    QVERIFY2(said.find(fromMemory ? "in memory" : file) != std::string::npos, said.c_str());
    std::vector<float> out(std::size_t(source->rate()) * source->channels());
    source->fill(out.data(), std::size_t(source->rate()));
    QVERIFY(peak(out) > 0.3f);
}

void SoundTest::alarmToneAlternatesTwoPitches() {
    for (int rate : {8000, 44100, 48000}) {
        auto tone = makeAlarmTone(rate, 1);
        std::vector<float> second(std::size_t(rate) * 2);
        tone->fill(second.data(), second.size());
        const std::vector<float> first(second.begin(), second.begin() + rate);
        // Beeps, then a pause, a second round
        QVERIFY(amplitudeAt(first, kAlarmToneHigh, rate) > 0.05);
        QVERIFY(amplitudeAt(first, kAlarmToneLow, rate) > 0.05);
        QCOMPARE(peak(std::vector<float>(first.end() - rate / 4, first.end())), 0.0f);
        QVERIFY(std::equal(first.begin(), first.end(), second.begin() + rate));
    }
}

void SoundTest::volumeWordMapsOntoChannels_data() {
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<uint>("word");
    QTest::addColumn<QList<uint>>("sink");
    QTest::addColumn<uint>("readBack");
    const QList<int> stereo = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT};
    const QList<int> mono = {PA_CHANNEL_POSITION_MONO};
    const QList<int> surround = {PA_CHANNEL_POSITION_FRONT_LEFT,   PA_CHANNEL_POSITION_FRONT_RIGHT,
                                 PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE,
                                 PA_CHANNEL_POSITION_REAR_LEFT,    PA_CHANNEL_POSITION_REAR_RIGHT};
    QTest::newRow("stereo full") << stereo << 0xFFFFFFFFu << QList<uint>{0x10000, 0x10000}
                                 << 0xFFFFFFFFu;
    QTest::newRow("stereo silent") << stereo << 0u << QList<uint>{0, 0} << 0u;
    QTest::newRow("stereo left only")
        << stereo << 0x0000FFFFu << QList<uint>{0x10000, 0} << 0x0000FFFFu;
    QTest::newRow("stereo right only")
        << stereo << 0xFFFF0000u << QList<uint>{0, 0x10000} << 0xFFFF0000u;
    QTest::newRow("stereo quarter")
        << stereo << 0x40004000u << QList<uint>{0x4000, 0x4000} << 0x40004000u;
    QTest::newRow("mono takes the louder side")
        << mono << 0xFFFF4000u << QList<uint>{0x10000} << 0xFFFFFFFFu;
    QTest::newRow("5.1: centre and LFE follow the louder side")
        << surround << 0x4000FFFFu
        << QList<uint>{0x10000, 0x4000, 0x10000, 0x10000, 0x10000, 0x4000} << 0x4000FFFFu;
}

void SoundTest::volumeWordMapsOntoChannels() {
    QFETCH(QList<int>, positions);
    QFETCH(uint, word);
    QFETCH(QList<uint>, sink);
    QFETCH(uint, readBack);
    pa_channel_map map{};
    map.channels = std::uint8_t(positions.size());
    for (int i = 0; i < positions.size(); ++i)
        map.map[i] = pa_channel_position_t(positions[i]);
    const pa_cvolume volume = toSinkVolume(word, map);
    QCOMPARE(int(volume.channels), positions.size());
    for (int i = 0; i < positions.size(); ++i)
        QCOMPARE(uint(volume.values[i]), sink[i]);
    QCOMPARE(uint(fromSinkVolume(volume, map)), readBack);
}

void SoundTest::everyLevelSurvivesTheSinkScale() {
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    for (std::uint32_t level = 0; level <= 0xFFFF; ++level) {
        const std::uint32_t word = level | (0xFFFF - level) << 16;
        if (fromSinkVolume(toSinkVolume(word, map), map) != word)
            QFAIL(qPrintable(QString("level %1 changes").arg(level)));
    }
    // A sink boosted past 100 % reads as full, not as a wrapped-around number.
    pa_cvolume loud;
    pa_cvolume_set(&loud, 2, PA_VOLUME_NORM * 3 / 2);
    QCOMPARE(uint(fromSinkVolume(loud, map)), 0xFFFFFFFFu);
}

void SoundTest::volumeRoundTripsExactly() {
    for (std::uint32_t v = 0; v <= 255; ++v) {
        const std::uint32_t word = v * 0x01010101u;
        sound_->setVolume(word);
        std::uint32_t got = ~word;
        QVERIFY(sound_->getVolume(got));
        QCOMPARE(got, word);
    }
    for (std::uint32_t word : {0x0000FFFFu, 0xFFFF0000u, 0x12345678u}) {
        sound_->setVolume(word);
        std::uint32_t got = ~word;
        QVERIFY(sound_->getVolume(got));
        QCOMPARE(got, word);
    }
}

void SoundTest::playsLoopsAndStops_data() {
    QTest::addColumn<bool>("fromMemory");
    QTest::newRow("by name") << false;
    QTest::newRow("from memory") << true;
}

void SoundTest::playsLoopsAndStops() {
    QFETCH(bool, fromMemory);
    monitor_->clear();
    if (fromMemory)
        sound_->playMemoryLoop(sineImage_.data(), sineImage_.size());
    else
        sound_->playFileLoop(sine_);

    // 0.7 s of a 0.2 s file: three loop points, none of which may show.
    const auto heard = hear(30000);
    QCOMPARE(heard.size(), std::size_t(30000));
    QVERIFY(std::fabs(amplitudeAt(heard, kSineFreq, kRate) - 0.5) < 0.01);
    QVERIFY2(longestQuiet(heard) < 5, "a gap in the sound");
    const double jump = worstSineBreak(heard, kSineFreq, kRate);
    QVERIFY2(jump < 0.005, qPrintable(QString("a click of %1").arg(jump)));

    sound_->stop();
    QVERIFY(fallsSilent(1s));
    monitor_->clear();
    QCOMPARE(peak(monitor_->waitFrames(0, kRate / 2)), 0.0f);
}

void SoundTest::newPlayReplacesTheOld() {
    sound_->playFileLoop(sine_);
    QVERIFY(!hear(kRate / 10).empty());
    sound_->playMemoryLoop(highImage_.data(), highImage_.size());
    monitor_->clear();
    const auto after = channelOf(monitor_->waitFrames(0, kRate / 2), 2, 0);
    // From 100 ms after the call only the new sound is there.
    const std::vector<float> settled(after.begin() + kRate / 10, after.begin() + kRate / 2);
    QVERIFY(amplitudeAt(settled, kSineFreq, kRate) < 0.005);
    QVERIFY(std::fabs(amplitudeAt(settled, kHighFreq, kRate) - 0.5) < 0.01);
}

void SoundTest::stopWhenQuietDoesNothing() {
    StderrCapture err;
    auto fresh = createPlatformSound();
    fresh->stop();
    fresh->stop();
    sound_->stop();
    sound_->stop();
    fresh.reset();
    QCOMPARE(err.text(), std::string());
    monitor_->clear();
    QCOMPARE(peak(monitor_->waitFrames(0, kRate / 4)), 0.0f);
}

void SoundTest::unplayableFileRingsTheTone_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("corrupt") << QByteArray("RIFF\x10\0\0\0WAVEfmt garbage", 24);
}

void SoundTest::unplayableFileRingsTheTone() {
    QFETCH(QByteArray, content);
    const std::string file = path("alarm.wav");
    std::remove(file.c_str());
    if (!content.isNull())
        writeBytes(file, std::vector<unsigned char>(content.begin(), content.end()));
    monitor_->clear();
    StderrCapture err;
    sound_->playFileLoop(file);
    const std::string said = err.text();
    QCOMPARE(lineCount(said), 1);
    QVERIFY2(said.find(file) != std::string::npos, said.c_str());
    const auto heard = hear(kRate);
    QVERIFY(amplitudeAt(heard, kAlarmToneHigh, kRate) > 0.05);
    QVERIFY(amplitudeAt(heard, kAlarmToneLow, kRate) > 0.05);
}

void SoundTest::noServerIsHarmless() {
    const ScopedEnv nowhere("PULSE_SERVER", "unix:" + path("nobody-listens"));
    StderrCapture err;
    auto lonely = createPlatformSound();
    std::uint32_t volume = 0x12345678;
    QVERIFY(!lonely->getVolume(volume));
    QCOMPARE(volume, 0x12345678u);
    lonely->setVolume(0xFFFFFFFF);
    // Bounds that catch a hang, not a speed target.
    const auto start = Clock::now();
    lonely->playFileLoop(sine_);
    lonely->stop();
    lonely->playFileLoop(sine_);
    QVERIFY(Clock::now() - start < 1s);
    std::this_thread::sleep_for(100ms);
    lonely.reset();
    const std::string said = err.text();
    QVERIFY2(said.find("no sound server") != std::string::npos, said.c_str());
    QVERIFY2(said.find("output volume") != std::string::npos, said.c_str());
}

void SoundTest::silentServerCannotHangTheCaller() {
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
        StderrCapture err;
        auto start = Clock::now();
        auto lonely = createPlatformSound();
        std::uint32_t volume = 7;
        QVERIFY(!lonely->getVolume(volume));
        QCOMPARE(volume, 7u);
        lonely->setVolume(0);
        QVERIFY(Clock::now() - start < 2s);
        start = Clock::now();
        lonely->playFileLoop(sine_);
        lonely->stop();
        lonely.reset();
        QVERIFY(Clock::now() - start < 1s);
    }
    close(listener);
}

void SoundTest::serverThatComesBackPlaysAgain() {
    ThrowawayServer server(path("srv"));
    QVERIFY(server.start());
    const ScopedEnv there("PULSE_SERVER", server.address());
    StderrCapture err;
    auto sound = createPlatformSound();
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        sound->playFileLoop(sine_);
        QVERIFY(!hear(monitor, kRate / 10).empty());
    }

    // Gone while ringing: calls stay quick and safe.
    server.kill(SIGKILL);
    auto start = Clock::now();
    sound->playFileLoop(sine_);
    std::uint32_t volume = 0;
    QVERIFY(!sound->getVolume(volume));
    QVERIFY(Clock::now() - start < 1s);

    // Back again: the alarm that was still wanted rings by itself...
    QVERIFY(server.start());
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        QVERIFY(!hear(monitor, kRate / 10).empty());
    }

    // ...but one stopped while the server was away stays stopped.
    server.kill(SIGKILL);
    sound->stop();
    QVERIFY(server.start());
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        QCOMPARE(peak(monitor.waitFrames(0, kRate * 3 / 2)), 0.0f);
        // And the next play is heard.
        sound->playFileLoop(sine_);
        const auto heard = hear(monitor, kRate / 5);
        QVERIFY(!heard.empty());
        QVERIFY(std::fabs(amplitudeAt(heard, kSineFreq, kRate) - 0.5) < 0.01);
    }
    sound->stop();
}

int main(int argc, char** argv) {
    if (!std::getenv("PULSE_SERVER")) {
        std::puts("SKIP: PULSE_SERVER is not set; run under scripts/with-test-pulse so that the "
                  "test plays on a private sound server");
        return 77;
    }
    QCoreApplication app(argc, argv);
    SoundTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SoundTest.moc"
