// SPDX-License-Identifier: MIT
// The sound server's own floor for an alarm's start: a client already connected, as Orvane's
// sound module is, that opens a playback stream at a given instant, with the ring's stream
// settings and its sound's format, and plays a tone. The time from that instant to the first
// sound at the sink is what no program of the server's can beat; bench/run sets Orvane's ring
// against it.
//   floor_player EPOCH_SECONDS [RATE CHANNELS]   (default 44100 2)
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

int Rate = 44100;
int Channels = 2;
constexpr pa_usec_t BufferUsec = 250 * PA_USEC_PER_MSEC; // as the ring's stream asks
constexpr double PlaySeconds = 1.0;

struct Player {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    long written = 0; // frames
};

void signalLoop(pa_context*, void* data) {
    pa_threaded_mainloop_signal(static_cast<Player*>(data)->loop, 0);
}

void streamState(pa_stream*, void* data) {
    pa_threaded_mainloop_signal(static_cast<Player*>(data)->loop, 0);
}

void write(pa_stream* stream, size_t bytes, void* data) {
    auto* player = static_cast<Player*>(data);
    const long total = static_cast<long>(PlaySeconds * Rate);
    std::vector<float> samples;
    for (size_t frame = 0; frame < bytes / (sizeof(float) * Channels); ++frame) {
        const long n = player->written + static_cast<long>(frame);
        const float value = n < total ? 0.5F * std::sin(2 * M_PI * 880.0 * n / Rate) : 0.0F;
        samples.insert(samples.end(), Channels, value);
    }
    player->written += static_cast<long>(samples.size() / Channels);
    pa_stream_write(stream, samples.data(), samples.size() * sizeof(float), nullptr, 0,
                    PA_SEEK_RELATIVE);
    pa_threaded_mainloop_signal(player->loop, 0);
}

bool fail(const char* what, Player& player) {
    std::fprintf(stderr, "floor_player: %s: %s\n", what,
                 pa_strerror(pa_context_errno(player.context)));
    return false;
}

bool play(Player& player, time_t at) {
    pa_threaded_mainloop_lock(player.loop);
    pa_context_set_state_callback(player.context, &signalLoop, &player);
    if (pa_context_connect(player.context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return fail("connect", player);
    while (pa_context_get_state(player.context) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(player.context)))
            return fail("connect", player);
        pa_threaded_mainloop_wait(player.loop);
    }
    pa_threaded_mainloop_unlock(player.loop);

    const timespec when{at, 0};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }

    pa_threaded_mainloop_lock(player.loop);
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(Rate),
                                static_cast<uint8_t>(Channels)};
    player.stream = pa_stream_new(player.context, "Floor", &format, nullptr);
    if (!player.stream)
        return fail("stream", player);
    pa_stream_set_state_callback(player.stream, &streamState, &player);
    pa_stream_set_write_callback(player.stream, &write, &player);
    pa_buffer_attr attr{
        static_cast<uint32_t>(-1), static_cast<uint32_t>(pa_usec_to_bytes(BufferUsec, &format)),
        static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)};
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED | PA_STREAM_RELATIVE_VOLUME);
    if (pa_stream_connect_playback(player.stream, nullptr, &attr, flags, nullptr, nullptr) < 0)
        return fail("playback", player);
    while (player.written < static_cast<long>((PlaySeconds + 0.5) * Rate)) {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(player.stream)))
            return fail("playback", player);
        pa_threaded_mainloop_wait(player.loop);
    }
    pa_threaded_mainloop_unlock(player.loop);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: floor_player EPOCH_SECONDS [RATE CHANNELS]\n");
        return 2;
    }
    if (argc == 4) {
        Rate = std::atoi(argv[2]);
        Channels = std::atoi(argv[3]);
    }
    Player player;
    player.loop = pa_threaded_mainloop_new();
    player.context = pa_context_new(pa_threaded_mainloop_get_api(player.loop), "orvane-floor");
    pa_threaded_mainloop_start(player.loop);
    const bool played = play(player, static_cast<time_t>(std::atoll(argv[1])));
    if (!played)
        pa_threaded_mainloop_unlock(player.loop);
    pa_threaded_mainloop_stop(player.loop);
    if (player.stream)
        pa_stream_unref(player.stream);
    pa_context_disconnect(player.context);
    pa_context_unref(player.context);
    pa_threaded_mainloop_free(player.loop);
    return played ? 0 : 1;
}
