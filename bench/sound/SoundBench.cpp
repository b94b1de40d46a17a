// SPDX-License-Identifier: MIT
// How fast the Linux sound backend starts and stops, and what memory a long
// sound costs. Run through bench/sound/run, which gives it a private server.
#include "Monitor.h"
#include "SoundCheck.h"
#include "platform/linux/sound/PulseSound.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Rate = Monitor::Rate;
constexpr float Loud = 0.01f;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The process's CPU time, all threads: the backend's and the listener's.
double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Percent of one core used over `span` while `sound` plays `file` (nothing when empty).
double cpuPercent(Sound& sound, const std::string& file, std::chrono::seconds span) {
    if (!file.empty())
        sound.playFileLoop(file);
    std::this_thread::sleep_for(500ms);
    const double before = cpuMs();
    std::this_thread::sleep_for(span);
    const double used = cpuMs() - before;
    sound.stop();
    return 100 * used / double(std::chrono::milliseconds(span).count());
}

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

bool waitForSilence(Monitor& monitor) {
    monitor.clear();
    return monitor.waitFor(
        [](const std::vector<float>& s) {
            const std::size_t stretch = 2 * (Rate / 10);
            return s.size() >= stretch && peak(std::vector<float>(s.end() - stretch, s.end())) == 0;
        },
        3s);
}

struct Timings {
    std::vector<double> playCall, stopCall, start, stop;
};

// One round: from the play call to the first sound at the monitor, then from the
// stop call to the first frame of the silence that follows.
bool measureRound(Sound& sound, Monitor& monitor, const std::string& file,
                  const std::vector<char>* image, Timings& t) {
    if (!waitForSilence(monitor))
        return false;
    monitor.clear();
    // The backend takes the image over; the copy is made outside the timed call.
    std::vector<char> copy = image ? *image : std::vector<char>();
    const auto t0 = Clock::now();
    if (image)
        sound.playMemoryLoop(std::move(copy));
    else
        sound.playFileLoop(file);
    t.playCall.push_back(ms(Clock::now() - t0));
    std::size_t onset = std::string::npos;
    if (!monitor.waitFor(
            [&](const std::vector<float>& s) {
                onset = firstLoud(s, Loud);
                return onset != std::string::npos;
            },
            3s))
        return false;
    t.start.push_back(ms(monitor.arrivalOf(onset / Monitor::Channels) - t0));

    std::this_thread::sleep_for(200ms);
    monitor.clear();
    const auto t1 = Clock::now();
    sound.stop();
    t.stopCall.push_back(ms(Clock::now() - t1));
    std::this_thread::sleep_for(300ms);
    const auto heard = monitor.frames();
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (std::abs(heard[i]) > 0)
            lastLoud = i / Monitor::Channels + 1;
    }
    t.stop.push_back(ms(monitor.arrivalOf(lastLoud) - t1));
    return true;
}

void row(const char* what, double value, const char* unit, const std::string& target, bool ok) {
    std::printf("| %-46s | %10.2f %-3s | %-10s | %-4s |\n", what, value, unit, target.c_str(),
                target.empty() ? ""
                : ok           ? "ok"
                               : "MISS");
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("PULSE_SERVER")) {
        std::fprintf(stderr, "run this through bench/sound/run: it needs a private sound server\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const long long bigBytes = argc > 2 ? std::atoll(argv[2]) * 1000 * 1000 : 200'000'000LL;

    char dirTemplate[] = "/tmp/orvane-bench.XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string shortFile = dir + "/short.wav";
    const std::string bigFile = dir + "/big.wav";
    const std::string clickFile = dir + "/50ms.wav";
    writeSine(shortFile, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, 441, Rate);
    writeSine(clickFile, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, 441, Rate / 20);

    // Pieces of 2 ms, so that arrival times say when the sound got there.
    Monitor monitor({}, "orvane_test.monitor", std::chrono::milliseconds(2));
    if (!monitor.recording()) {
        std::fprintf(stderr, "cannot record the test sink's monitor\n");
        return 1;
    }
    auto sound = createPulseSound();
    sound->setVolume(Volume::both(1.0));
    sound->setMuted(false);

    Timings byName, fromMemory;
    const auto image = readBytes(shortFile);
    for (int i = 0; i < rounds; ++i) {
        if (!measureRound(*sound, monitor, shortFile, nullptr, byName) ||
            !measureRound(*sound, monitor, shortFile, &image, fromMemory)) {
            std::fprintf(stderr, "no sound reached the monitor\n");
            return 1;
        }
    }

    // What an alarm does before it plays: the person's volume and mute read, the alarm's set.
    std::vector<double> volumeCalls;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        const auto saved = sound->volume();
        sound->muted();
        sound->setVolume(Volume::both(0.5));
        volumeCalls.push_back(ms(Clock::now() - t0));
        sound->setVolume(saved.value_or(Volume::both(1.0)));
        std::this_thread::sleep_for(20ms);
    }

    // A short sound loops many times a second; that must cost little more than a long one.
    const double quietCpu = cpuPercent(*sound, {}, 5s);
    const double longCpu = cpuPercent(*sound, shortFile, 5s);
    const double shortCpu = cpuPercent(*sound, clickFile, 5s);

    // 16-bit stereo: four bytes a frame.
    writeSine(bigFile, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Rate, 2, 441, bigBytes / 4);
    struct stat st {};
    stat(bigFile.c_str(), &st);
    const double fileMb = double(st.st_size) / 1e6;
    std::this_thread::sleep_for(500ms);

    long long before = residentBytes();
    sound->playFileLoop(bigFile);
    std::this_thread::sleep_for(2s);
    const double nameMb = double(residentBytes() - before) / 1e6;
    sound->stop();

    before = residentBytes();
    double memoryMb = 0;
    sound->playMemoryLoop(readBytes(bigFile));
    std::this_thread::sleep_for(2s);
    memoryMb = double(residentBytes() - before) / 1e6;
    sound->stop();
    std::remove(bigFile.c_str());
    std::remove(shortFile.c_str());
    std::remove(clickFile.c_str());
    rmdir(dir.c_str());

    std::vector<double> startAll = byName.start, stopAll = byName.stop;
    startAll.insert(startAll.end(), fromMemory.start.begin(), fromMemory.start.end());
    stopAll.insert(stopAll.end(), fromMemory.stop.begin(), fromMemory.stop.end());
    std::vector<double> callAll = byName.playCall;
    callAll.insert(callAll.end(), fromMemory.playCall.begin(), fromMemory.playCall.end());
    callAll.insert(callAll.end(), byName.stopCall.begin(), byName.stopCall.end());
    callAll.insert(callAll.end(), fromMemory.stopCall.begin(), fromMemory.stopCall.end());

    std::printf("Sound backend, %d rounds each way (times at the null sink's monitor)\n\n", rounds);
    std::printf("| %-46s | %14s | %-10s | %-4s |\n", "measure", "value", "target", "");
    std::printf("|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(16, '-').c_str(),
                std::string(12, '-').c_str(), std::string(6, '-').c_str());
    row("play to sound, by name (median)", median(byName.start), "ms", "<= 50 ms",
        median(byName.start) <= 50);
    row("play to sound, from memory (median)", median(fromMemory.start), "ms", "<= 50 ms",
        median(fromMemory.start) <= 50);
    row("play to sound (worst)", worst(startAll), "ms", "", true);
    row("stop to silence (median)", median(stopAll), "ms", "<= 30 ms", median(stopAll) <= 30);
    row("stop to silence (worst)", worst(stopAll), "ms", "", true);
    row("play/stop call on the caller's thread (worst)", worst(callAll), "ms", "< 20 ms",
        worst(callAll) < 20);
    char target[32];
    row("read volume and mute, set volume (median)", median(volumeCalls), "ms", "", true);
    row("read volume and mute, set volume (worst)", worst(volumeCalls), "ms", "", true);
    std::snprintf(target, sizeof target, "<= %.2f %%", longCpu + 0.5);
    row("CPU looping a 50 ms sound, % of a core", shortCpu, "%", target, shortCpu <= longCpu + 0.5);
    row("  the same, a 1 s sound", longCpu, "%", "", true);
    row("  the same, quiet (the listener alone)", quietCpu, "%", "", true);
    std::snprintf(target, sizeof target, "<= 8 MB");
    row("RSS added, big file by name", nameMb, "MB", target, nameMb <= 8);
    std::snprintf(target, sizeof target, "<= %.0f MB", 1.1 * fileMb);
    row("RSS added, big file from memory (image incl.)", memoryMb, "MB", target,
        memoryMb <= 1.1 * fileMb);
    std::printf("\n(big file: %.0f MB of 16-bit stereo WAV)\n", fileMb);
    return 0;
}
