// SPDX-License-Identifier: MIT
#include "Monitor.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Polls rather than waits so that a server that hangs cannot hang the test.
template <class Done> bool poll(pa_threaded_mainloop* loop, Done done) {
    for (int i = 0; i < 1000; ++i) {
        pa_threaded_mainloop_lock(loop);
        const int state = done();
        pa_threaded_mainloop_unlock(loop);
        if (state != 0)
            return state > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

Monitor::Monitor(const std::string& server, const std::string& source,
                 std::chrono::milliseconds fragment) {
    m_loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(m_loop);
    pa_threaded_mainloop_lock(m_loop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Orvane monitor");
    pa_context_connect(m_context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                       nullptr);
    pa_threaded_mainloop_unlock(m_loop);
    const bool connected = poll(m_loop, [this] {
        const pa_context_state_t s = pa_context_get_state(m_context);
        return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
    });
    if (!connected) {
        std::fprintf(stderr, "monitor: cannot connect to the sound server\n");
        return;
    }

    pa_threaded_mainloop_lock(m_loop);
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, Rate, Channels};
    pa_stream* stream = pa_stream_new(m_context, "monitor", &sampleFormat, nullptr);
    pa_stream_set_read_callback(stream, &Monitor::onRead, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(
        pa_usec_to_bytes(pa_usec_t(fragment.count()) * PA_USEC_PER_MSEC, &sampleFormat));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    pa_stream_connect_record(stream, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY);
    pa_threaded_mainloop_unlock(m_loop);
    const bool ready = poll(m_loop, [stream] {
        const pa_stream_state_t s = pa_stream_get_state(stream);
        return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
    });
    pa_threaded_mainloop_lock(m_loop);
    if (ready)
        m_stream = stream;
    else {
        std::fprintf(stderr, "monitor: cannot record %s\n", source.c_str());
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    pa_threaded_mainloop_unlock(m_loop);
}

Monitor::~Monitor() {
    pa_threaded_mainloop_lock(m_loop);
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_threaded_mainloop_unlock(m_loop);
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void Monitor::onRead(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<Monitor*>(data);
    const void* bytes = nullptr;
    std::size_t size = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &size) == 0) {
        if (size == 0)
            break;
        const auto now = Clock::now();
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            const std::size_t count = size / sizeof(float);
            const std::size_t at = self->m_samples.size();
            self->m_samples.resize(at + count);
            // A hole is lost sound: keep it as silence so that it shows.
            if (bytes)
                std::memcpy(self->m_samples.data() + at, bytes, count * sizeof(float));
            else
                std::fill(self->m_samples.begin() + static_cast<std::ptrdiff_t>(at),
                          self->m_samples.end(), 0.0f);
            self->m_pieces.emplace_back(self->m_samples.size() / Channels, now);
            self->m_total += count / Channels;
            self->m_recent.emplace_back(self->m_total, now);
            while (now - self->m_recent.front().second > Recent)
                self->m_recent.pop_front();
        }
        pa_stream_drop(stream);
    }
    self->m_arrived.notify_all();
}

void Monitor::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cleared += m_samples.size() / Channels;
    m_samples.clear();
    m_pieces.clear();
}

std::vector<float> Monitor::frames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

bool Monitor::waitFor(const std::function<bool(const std::vector<float>&)>& done,
                      std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_arrived.wait_for(lock, timeout, [&] { return done(m_samples); });
}

std::vector<float> Monitor::waitFrames(std::size_t from, std::size_t count) {
    const auto wanted = (from + count) * Channels;
    const auto timeout = std::chrono::milliseconds(2000 + count * 1000 / Rate);
    waitFor([wanted](const std::vector<float>& s) { return s.size() >= wanted; }, timeout);
    return frames();
}

std::size_t Monitor::playingNow() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_recent.empty())
        return m_samples.size() / Channels;
    // The sink plays in step with this clock, so each piece says when the sink played frame 0,
    // plus however long that piece took to get here. The quickest one took the least.
    const auto sinceFirst = [](std::size_t frames) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(frames) / Rate));
    };
    Clock::time_point start = Clock::time_point::max();
    for (const auto& [end, arrival] : m_recent)
        start = std::min(start, arrival - sinceFirst(end));
    const double played = std::chrono::duration<double>(Clock::now() - start).count() * Rate;
    return static_cast<std::size_t>(std::max(0.0, played - double(m_cleared)));
}

Monitor::Clock::time_point Monitor::arrivalOf(std::size_t index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& piece : m_pieces) {
        if (index < piece.first)
            return piece.second;
    }
    return m_pieces.empty() ? Clock::now() : m_pieces.back().second;
}
