// SPDX-License-Identifier: MIT
// The Linux sound backend against a private PulseAudio server (scripts/with-test-pulse):
// what it plays is read back from the null sink's monitor.
#include "Monitor.h"
#include "SoundCheck.h"
#include "platform/linux/AudioSource.h"
#include "platform/linux/PulseSound.h"
#include "platform/linux/VolumeMap.h"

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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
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

// What a backend told its listener, from whichever thread it spoke on.
class Reports {
public:
    Sound::Listener listener() {
        return [this](const SoundReport& report) {
            std::lock_guard<std::mutex> lock(mutex_);
            all_.push_back(report);
            arrived_.notify_all();
        };
    }
    std::vector<SoundReport> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return all_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        all_.clear();
    }
    // Waits until these states were told in this order, other reports between them allowed.
    bool waitForStates(const std::vector<SoundState>& states, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] {
            std::size_t next = 0;
            for (const SoundReport& report : all_) {
                if (next < states.size() && report.state == states[next])
                    ++next;
            }
            return next == states.size();
        });
    }
    // The reports whose detail mentions `text`, in the given state.
    int count(SoundState state, const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count_if(all_.begin(), all_.end(), [&](const auto& r) {
            return r.state == state && r.detail.find(text) != std::string::npos;
        }));
    }
    std::string text() const {
        std::string lines;
        for (const SoundReport& report : all())
            lines += std::to_string(int(report.state)) + " " + report.detail + "\n";
        return lines;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<SoundReport> all_;
};

// A source's complaints, collected.
struct Complaints {
    std::vector<std::string> lines;
    Complaint sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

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
    explicit ThrowawayServer(const std::string& dir, bool withSink = true)
        : dir_(dir), withSink_(withSink) {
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
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket()};
        if (withSink_)
            args.push_back("--load=module-null-sink sink_name=orvane_test");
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
    bool withSink_;
    pid_t pid_ = -1;
};

// Where the chunks of a WAV file that libsndfile wrote sit.
struct WavLayout {
    std::size_t fmt;  // start of the "fmt " chunk
    std::size_t data; // start of the "data" chunk
};

WavLayout layoutOf(const std::vector<char>& wav) {
    const std::string text(wav.begin(), wav.end());
    return {text.find("fmt "), text.find("data")};
}

void put16(std::vector<char>& bytes, std::size_t at, unsigned value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char((value >> 8) & 0xFF);
}

void put32(std::vector<char>& bytes, std::size_t at, std::uint32_t value) {
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

// Where a level of the slider (0..255) once landed on the sink: its 16-bit level v * 0x0101,
// scaled with rounding.
pa_volume_t sliderSinkVolume(unsigned v) {
    const std::uint64_t level = v * 0x0101u;
    return pa_volume_t((level * PA_VOLUME_NORM + 0x7FFF) / 0xFFFF);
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
    void volumeMapsOntoChannels_data();
    void volumeMapsOntoChannels();
    void sinkLevelsSurviveTheRoundTrip();

    // Against the server
    void volumeRoundTripsExactly();
    void muteRoundTrips();
    void followsOtherClientsAndTheDefaultSink();
    void changesMadeAtTheEndArrive();
    void probeSaysWhatIsThere();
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
    // channel, skipping the first few milliseconds. `onset`: the frame where it began.
    std::vector<float> hear(Monitor& monitor, std::size_t frames, std::size_t* onset = nullptr);
    std::vector<float> hear(std::size_t frames, std::size_t* onset = nullptr) {
        return hear(*monitor_, frames, onset);
    }
    // The left channel of `frames` frames of the recording from frame `from` on, once there.
    std::vector<float> heardFrom(std::size_t from, std::size_t frames);

    QTemporaryDir dir_;
    std::string sine_; // kSineFreq, stereo, whole cycles: loops into itself
    std::string high_; // kHighFreq, mono
    // Copies of these are handed to the backend, which keeps them.
    std::vector<char> sineImage_, highImage_;
    std::unique_ptr<Monitor> monitor_;
    Reports reports_; // outlives sound_, which tells it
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
    // A sink fresh from the server's start may sleep for a while before it plays, even silence;
    // the tests start from a sink that plays.
    QVERIFY(monitor_->waitFrames(0, kRate / 10).size() >= std::size_t(kRate / 10 * 2));
    sound_ = createPulseSound();
    sound_->setListener(reports_.listener());
}

void SoundTest::init() {
    // Software volume other than 100 % would scale what the monitor hears.
    sound_->setVolume(Volume::both(1.0));
    sound_->setMuted(false);
    reports_.clear();
}

void SoundTest::cleanup() {
    sound_->stop();
}

std::vector<float> SoundTest::hear(Monitor& monitor, std::size_t frames, std::size_t* onsetAt) {
    const std::size_t skip = kRate / 100;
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

std::vector<float> SoundTest::heardFrom(std::size_t from, std::size_t frames) {
    return channelOf(monitor_->waitFrames(from, frames), 2, 0, from, frames);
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

    Complaints complaints;
    auto source = fromMemory ? openSoundImage(readBytes(file), complaints.sink())
                             : openSoundFile(file, complaints.sink());
    QVERIFY(complaints.lines.empty());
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
    const auto bytes = [](std::vector<char> v) { return QByteArray(v.data(), int(v.size())); };
    const auto patched = [&](std::size_t offset, std::uint32_t value, int width) {
        auto copy = wav;
        width == 2 ? put16(copy, offset, value) : put32(copy, offset, value);
        return bytes(copy);
    };
    const auto cut = [&](std::size_t size) {
        return bytes(std::vector<char>(wav.begin(), wav.begin() + long(size)));
    };
    // A mono sine at 8 kHz: `frames` long, `silent` of them silence first.
    const auto sine = [&](long long frames, double amplitude, long long silent = 0) {
        const std::string file = path("made.wav");
        if (!writeSine(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 441, frames, amplitude,
                       silent))
            qFatal("cannot write %s", file.c_str());
        return bytes(readBytes(file));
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
    // Sounds that would ring as silence, or as a click.
    QTest::newRow("one frame") << sine(1, 0.5) << false << true;
    QTest::newRow("49 ms") << sine(392, 0.5) << false << true;
    QTest::newRow("all zeros") << sine(8000, 0.0) << false << true;
    QTest::newRow("all zeros, in memory") << sine(8000, 0.0) << true << true;
    QTest::newRow("nothing above -60 dBFS") << sine(8000, 0.0009) << false << true;
    QTest::newRow("silent for the first 10 s") << sine(84000, 0.5, 80000) << false << true;
    // What is there of the sound is still the sound the user chose.
    QTest::newRow("50 ms") << sine(400, 0.5) << false << false;
    QTest::newRow("quiet, but above -60 dBFS") << sine(8000, 0.0015) << false << false;
    QTest::newRow("silent for 9.9 s, then sound") << sine(83200, 0.5, 79200) << false << false;
    QTest::newRow("cut inside the data") << cut(at.data + 8 + 20000) << false << false;
    QTest::newRow("data size says more than there is")
        << patched(at.data + 4, 0x7FFFFFF0, 4) << false << false;
    QTest::newRow("cut inside the data, in memory") << cut(at.data + 8 + 20000) << true << false;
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
        writeBytes(file, std::vector<char>(content.begin(), content.end()));

    Complaints complaints;
    auto source = fromMemory ? openSoundImage(std::vector<char>(content.begin(), content.end()),
                                              complaints.sink())
                             : openSoundFile(file, complaints.sink());
    QCOMPARE(source->playsAlarmTone(), tone);
    if (!tone) {
        QVERIFY(complaints.lines.empty());
        return;
    }
    QCOMPARE(complaints.lines.size(), std::size_t(1));
    const std::string& said = complaints.lines.front();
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

void SoundTest::volumeMapsOntoChannels_data() {
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<QList<uint>>("sink");
    QTest::addColumn<double>("readLeft");
    QTest::addColumn<double>("readRight");
    const QList<int> stereo = {PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT};
    const QList<int> mono = {PA_CHANNEL_POSITION_MONO};
    const QList<int> surround = {PA_CHANNEL_POSITION_FRONT_LEFT,   PA_CHANNEL_POSITION_FRONT_RIGHT,
                                 PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE,
                                 PA_CHANNEL_POSITION_REAR_LEFT,    PA_CHANNEL_POSITION_REAR_RIGHT};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double most = double(PA_VOLUME_MAX) / PA_VOLUME_NORM;
    QTest::newRow("stereo full") << stereo << 1.0 << 1.0 << QList<uint>{0x10000, 0x10000} << 1.0
                                 << 1.0;
    QTest::newRow("stereo silent") << stereo << 0.0 << 0.0 << QList<uint>{0, 0} << 0.0 << 0.0;
    QTest::newRow("stereo left only")
        << stereo << 1.0 << 0.0 << QList<uint>{0x10000, 0} << 1.0 << 0.0;
    QTest::newRow("stereo right only")
        << stereo << 0.0 << 1.0 << QList<uint>{0, 0x10000} << 0.0 << 1.0;
    QTest::newRow("stereo quarter")
        << stereo << 0.25 << 0.25 << QList<uint>{0x4000, 0x4000} << 0.25 << 0.25;
    QTest::newRow("above full stays above full")
        << stereo << 1.5 << 0.5 << QList<uint>{0x18000, 0x8000} << 1.5 << 0.5;
    QTest::newRow("between two steps: the nearest")
        << stereo << 0.3 << 0.7 << QList<uint>{19661, 45875} << 19661.0 / 0x10000
        << 45875.0 / 0x10000;
    QTest::newRow("below silence and NaN are silence")
        << stereo << -0.5 << nan << QList<uint>{0, 0} << 0.0 << 0.0;
    QTest::newRow("beyond what a sink holds")
        << stereo << 1e12 << 1.0 << QList<uint>{PA_VOLUME_MAX, 0x10000} << most << 1.0;
    QTest::newRow("mono takes the louder side")
        << mono << 0.25 << 1.0 << QList<uint>{0x10000} << 1.0 << 1.0;
    QTest::newRow("5.1: centre and LFE follow the louder side")
        << surround << 1.0 << 0.25
        << QList<uint>{0x10000, 0x4000, 0x10000, 0x10000, 0x10000, 0x4000} << 1.0 << 0.25;
}

void SoundTest::volumeMapsOntoChannels() {
    QFETCH(QList<int>, positions);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(QList<uint>, sink);
    QFETCH(double, readLeft);
    QFETCH(double, readRight);
    pa_channel_map map{};
    map.channels = std::uint8_t(positions.size());
    for (int i = 0; i < positions.size(); ++i)
        map.map[i] = pa_channel_position_t(positions[i]);
    const pa_cvolume volume = toSinkVolume({left, right}, map);
    QCOMPARE(int(volume.channels), positions.size());
    for (int i = 0; i < positions.size(); ++i)
        QCOMPARE(uint(volume.values[i]), sink[i]);
    const Volume read = fromSinkVolume(volume, map);
    // Exact: what is read is a whole number of sink steps.
    QVERIFY2(read == (Volume{readLeft, readRight}),
             qPrintable(QString("read %1, %2").arg(read.left).arg(read.right)));
}

void SoundTest::sinkLevelsSurviveTheRoundTrip() {
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    // Each slider step lands where its 16-bit level did.
    for (unsigned v = 0; v <= 255; ++v) {
        const pa_cvolume sink = toSinkVolume(Volume::both(v / 255.0), map);
        if (sink.values[0] != sliderSinkVolume(v) || sink.values[1] != sliderSinkVolume(v))
            QFAIL(qPrintable(QString("slider %1 gives %2").arg(v).arg(sink.values[0])));
    }
    // Whatever the sink is set to, past 100 % too, is put back as it was.
    for (pa_volume_t level = 0; level <= 3 * PA_VOLUME_NORM; ++level) {
        pa_cvolume sink;
        sink.channels = 2;
        sink.values[0] = level;
        sink.values[1] = 3 * PA_VOLUME_NORM - level;
        const pa_cvolume back = toSinkVolume(fromSinkVolume(sink, map), map);
        if (!pa_cvolume_equal(&back, &sink))
            QFAIL(qPrintable(QString("sink level %1 changes").arg(level)));
    }
}

void SoundTest::volumeRoundTripsExactly() {
    for (unsigned v = 0; v <= 255; ++v) {
        sound_->setVolume(Volume::both(v / 255.0));
        const std::optional<Volume> got = sound_->volume();
        QVERIFY(got);
        QCOMPARE(got->left * PA_VOLUME_NORM, double(sliderSinkVolume(v)));
        QCOMPARE(got->right * PA_VOLUME_NORM, double(sliderSinkVolume(v)));
    }
    // A sink the user turned past 100 % comes back to where it was.
    for (const Volume wanted : {Volume{1.0, 0.0}, Volume{0.0, 1.0}, Volume{0.25, 0.75},
                                Volume::both(1.5), Volume{1.5, 0.5}}) {
        sound_->setVolume(wanted);
        const std::optional<Volume> got = sound_->volume();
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
    QVERIFY2(reports_.all().empty(), reports_.text().c_str());
}

void SoundTest::muteRoundTrips() {
    auto other = createPulseSound();
    for (bool mute : {true, false, true, false}) {
        sound_->setMuted(mute);
        const std::optional<bool> muted = sound_->muted();
        QVERIFY(muted);
        QCOMPARE(*muted, mute);
        // It is the server's state, which every client hears of.
        QTRY_COMPARE_WITH_TIMEOUT(other->muted().value_or(!mute), mute, 2000);
    }
    QVERIFY2(reports_.all().empty(), reports_.text().c_str());
}

void SoundTest::followsOtherClientsAndTheDefaultSink() {
    // Another client's changes, as a mixer makes them, are what is read.
    auto other = createPulseSound();
    other->setVolume(Volume{0.25, 0.5});
    QTRY_VERIFY_WITH_TIMEOUT(sound_->volume() == (Volume{0.25, 0.5}), 2000);
    other->setMuted(true);
    QTRY_COMPARE_WITH_TIMEOUT(sound_->muted().value_or(false), true, 2000);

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
    QVERIFY2(reports_.all().empty(), reports_.text().c_str());
}

void SoundTest::changesMadeAtTheEndArrive() {
    // As when the program ends in the middle of an alarm and puts the person's volume back.
    for (double level : {0.25, 0.75}) {
        createPulseSound()->setVolume(Volume::both(level));
        QTRY_VERIFY_WITH_TIMEOUT(sound_->volume() == Volume::both(level), 2000);
    }
}

void SoundTest::probeSaysWhatIsThere() {
    QCOMPARE(sound_->probe(), SoundState::Ready);
    QVERIFY(reports_.waitForStates({SoundState::Ready}, 0ms));

    // A server with nothing to play on.
    ThrowawayServer server(path("sinkless"), false);
    QVERIFY(server.start());
    const ScopedEnv there("PULSE_SERVER", server.address());
    Reports heard;
    auto sinkless = createPulseSound();
    sinkless->setListener(heard.listener());
    QCOMPARE(sinkless->probe(), SoundState::NoOutput);
    QVERIFY(!sinkless->volume());
    QVERIFY(!sinkless->muted());
    QCOMPARE(heard.count(SoundState::NoOutput, "output volume"), 1);
    QCOMPARE(heard.count(SoundState::NoOutput, "mute"), 1);
    QCOMPARE(heard.all().front().state, SoundState::NoOutput);
}

void SoundTest::playsLoopsAndStops_data() {
    QTest::addColumn<bool>("fromMemory");
    QTest::newRow("by name") << false;
    QTest::newRow("from memory") << true;
}

void SoundTest::playsLoopsAndStops() {
    QFETCH(bool, fromMemory);
    monitor_->clear();
    const std::size_t asked = monitor_->playingNow();
    if (fromMemory)
        sound_->playMemoryLoop(sineImage_);
    else
        sound_->playFileLoop(sine_);

    // 0.7 s of a 0.2 s file: three loop points, none of which may show.
    std::size_t onset = 0;
    const auto heard = hear(30000, &onset);
    QCOMPARE(heard.size(), std::size_t(30000));
    // Counted in the sink's own frames: a recording held up on a busy machine changes nothing.
    QVERIFY2(onset <= asked + kRate / 4,
             qPrintable(QString("heard %1 ms after the call").arg((onset - asked) * 1000 / kRate)));
    QVERIFY(std::fabs(amplitudeAt(heard, kSineFreq, kRate) - 0.5) < 0.01);
    QVERIFY2(longestQuiet(heard) < 5, "a gap in the sound");
    const double jump = worstSineBreak(heard, kSineFreq, kRate);
    QVERIFY2(jump < 0.005, qPrintable(QString("a click of %1").arg(jump)));

    // From a quarter second after the call on, nothing.
    const std::size_t stopped = monitor_->playingNow();
    sound_->stop();
    const auto after = heardFrom(stopped + kRate / 4, kRate / 2);
    QCOMPARE(after.size(), std::size_t(kRate / 2));
    QCOMPARE(peak(after), 0.0f);
}

void SoundTest::newPlayReplacesTheOld() {
    monitor_->clear();
    sound_->playFileLoop(sine_);
    QVERIFY(!hear(kRate / 10).empty());
    const std::size_t asked = monitor_->playingNow();
    sound_->playMemoryLoop(highImage_);
    // From a quarter second after the call only the new sound is there.
    const auto settled = heardFrom(asked + kRate / 4, kRate / 2);
    QCOMPARE(settled.size(), std::size_t(kRate / 2));
    QVERIFY(amplitudeAt(settled, kSineFreq, kRate) < 0.005);
    QVERIFY(std::fabs(amplitudeAt(settled, kHighFreq, kRate) - 0.5) < 0.01);
}

void SoundTest::stopWhenQuietDoesNothing() {
    Reports heard;
    auto fresh = createPulseSound();
    fresh->setListener(heard.listener());
    fresh->stop();
    fresh->stop();
    sound_->stop();
    sound_->stop();
    fresh.reset();
    QVERIFY2(heard.all().empty(), heard.text().c_str());
    QVERIFY2(reports_.all().empty(), reports_.text().c_str());
    // What the sink plays from just after the calls: the last test's sound may still be on its
    // way to the listener.
    const auto after = heardFrom(monitor_->playingNow() + kRate / 50, kRate / 4);
    QCOMPARE(after.size(), std::size_t(kRate / 4));
    QCOMPARE(peak(after), 0.0f);
}

void SoundTest::unplayableFileRingsTheTone_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("corrupt") << QByteArray("RIFF\x10\0\0\0WAVEfmt garbage", 24);
    const std::string made = path("made.wav");
    QVERIFY(writeSine(made, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, kSineFreq, kRate, 0.0));
    const auto silent = readBytes(made);
    QTest::newRow("silent") << QByteArray(silent.data(), int(silent.size()));
    QVERIFY(writeSine(made, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, kSineFreq, 1));
    const auto oneFrame = readBytes(made);
    QTest::newRow("one frame") << QByteArray(oneFrame.data(), int(oneFrame.size()));
}

void SoundTest::unplayableFileRingsTheTone() {
    QFETCH(QByteArray, content);
    const std::string file = path("alarm.wav");
    std::remove(file.c_str());
    if (!content.isNull())
        writeBytes(file, std::vector<char>(content.begin(), content.end()));
    monitor_->clear();
    sound_->playFileLoop(file);
    // Told while the call runs, as a line for the log: the sound system itself is fine.
    QCOMPARE(reports_.count(SoundState::Ready, file), 1);
    QCOMPARE(reports_.all().size(), std::size_t(1));
    const auto heard = hear(kRate);
    QVERIFY(amplitudeAt(heard, kAlarmToneHigh, kRate) > 0.05);
    QVERIFY(amplitudeAt(heard, kAlarmToneLow, kRate) > 0.05);
}

void SoundTest::noServerIsHarmless() {
    const ScopedEnv nowhere("PULSE_SERVER", "unix:" + path("nobody-listens"));
    Reports heard;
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
    lonely->playFileLoop(sine_);
    lonely->stop();
    lonely->playFileLoop(sine_);
    QVERIFY(Clock::now() - start < 1s);
    QVERIFY(heard.waitForStates({SoundState::NoServer}, 2s));
    QVERIFY2(heard.count(SoundState::NoServer, "no sound server") >= 1, heard.text().c_str());
    QCOMPARE(heard.count(SoundState::NoServer, "output volume"), 2);
    QCOMPARE(heard.count(SoundState::NoServer, "mute"), 2);
    lonely.reset();
    // The listener hears it all; the backend itself prints nothing.
    QCOMPARE(err.text(), std::string());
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
    Reports heard;
    auto sound = createPulseSound();
    sound->setListener(heard.listener());
    {
        Monitor monitor(server.address());
        QVERIFY(monitor.recording());
        sound->playFileLoop(sine_);
        QVERIFY(!hear(monitor, kRate / 10).empty());
    }

    // Gone while ringing: the owner hears of it, and calls stay quick and safe.
    server.kill(SIGKILL);
    QVERIFY2(heard.waitForStates({SoundState::NoServer}, 2s), heard.text().c_str());
    auto start = Clock::now();
    sound->playFileLoop(sine_);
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
        const auto played = hear(monitor, kRate / 5);
        QVERIFY(!played.empty());
        QVERIFY(std::fabs(amplitudeAt(played, kSineFreq, kRate) - 0.5) < 0.01);
    }
    sound->stop();
    QCOMPARE(heard.all().back().state, SoundState::Ready);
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
