// SPDX-License-Identifier: MIT
// Listens to a sink's monitor and prints a line each time sound starts or stops there,
// stamped with the wall-clock time (seconds since the epoch) at which that sample played:
//   ready
//   sound 1797319800.123
//   silence 1797319803.456
// The stamps come from the real clock, so a caller can set them against a shifted one.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int Channels = 2;
// Short reads keep the stamps within a few milliseconds of the sound.
constexpr int ChunkFrames = Rate / 200;
// Anything quieter is the null sink's silence, or dither at worst.
constexpr int Quiet = 16;
// A loop restarting must not count as the sound stopping.
constexpr int SilenceFrames = Rate / 5;

double wallNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    const char* source = argc > 1 ? argv[1] : "orvane_test.monitor";
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, Rate, Channels};
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = ChunkFrames * Channels * sizeof(short);
    int error = 0;
    pa_simple* in = pa_simple_new(nullptr, "orvane-e2e-sinkwatch", PA_STREAM_RECORD, source,
                                  "sinkwatch", &sampleFormat, nullptr, &attr, &error);
    if (!in) {
        std::fprintf(stderr, "sinkwatch: %s: %s\n", source, pa_strerror(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<short> chunk(ChunkFrames * Channels);
    bool sounding = false;
    long quietRun = 0;
    double quietSince = 0;
    for (;;) {
        if (pa_simple_read(in, chunk.data(), chunk.size() * sizeof(short), &error) < 0) {
            std::fprintf(stderr, "sinkwatch: %s\n", pa_strerror(error));
            pa_simple_free(in);
            return 1;
        }
        const double end = wallNow();
        for (int f = 0; f < ChunkFrames; ++f) {
            const double at = end - double(ChunkFrames - f) / Rate;
            bool loud = false;
            for (int c = 0; c < Channels; ++c)
                loud = loud || std::abs(chunk[f * Channels + c]) > Quiet;
            if (loud) {
                quietRun = 0;
                if (!sounding) {
                    sounding = true;
                    std::printf("sound %.3f\n", at);
                    std::fflush(stdout);
                }
            } else if (sounding) {
                if (quietRun++ == 0)
                    quietSince = at;
                if (quietRun >= SilenceFrames) {
                    sounding = false;
                    std::printf("silence %.3f\n", quietSince);
                    std::fflush(stdout);
                }
            }
        }
    }
}
