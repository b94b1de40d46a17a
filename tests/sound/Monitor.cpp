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

Monitor::Monitor(const std::string& server, const std::string& source) {
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop_);
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvane monitor");
    pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                       nullptr);
    pa_threaded_mainloop_unlock(loop_);
    const bool connected = poll(loop_, [this] {
        const pa_context_state_t s = pa_context_get_state(context_);
        return s == PA_CONTEXT_READY ? 1 : PA_CONTEXT_IS_GOOD(s) ? 0 : -1;
    });
    if (!connected) {
        std::fprintf(stderr, "monitor: cannot connect to the sound server\n");
        return;
    }

    pa_threaded_mainloop_lock(loop_);
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, kRate, kChannels};
    pa_stream* stream = pa_stream_new(context_, "monitor", &sampleFormat, nullptr);
    pa_stream_set_read_callback(stream, &Monitor::onRead, this);
    // Small fragments, so that arrival times say when the sound got there.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize =
        static_cast<std::uint32_t>(pa_usec_to_bytes(2 * PA_USEC_PER_MSEC, &sampleFormat));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    pa_stream_connect_record(stream, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY);
    pa_threaded_mainloop_unlock(loop_);
    const bool ready = poll(loop_, [stream] {
        const pa_stream_state_t s = pa_stream_get_state(stream);
        return s == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(s) ? 0 : -1;
    });
    pa_threaded_mainloop_lock(loop_);
    if (ready)
        stream_ = stream;
    else {
        std::fprintf(stderr, "monitor: cannot record %s\n", source.c_str());
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    pa_threaded_mainloop_unlock(loop_);
}

Monitor::~Monitor() {
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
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
            std::lock_guard<std::mutex> lock(self->mutex_);
            const std::size_t count = size / sizeof(float);
            const std::size_t at = self->samples_.size();
            self->samples_.resize(at + count);
            // A hole is lost sound: keep it as silence so that it shows.
            if (bytes)
                std::memcpy(self->samples_.data() + at, bytes, count * sizeof(float));
            else
                std::fill(self->samples_.begin() + static_cast<std::ptrdiff_t>(at),
                          self->samples_.end(), 0.0f);
            self->pieces_.emplace_back(self->samples_.size() / kChannels, now);
            self->total_ += count / kChannels;
            self->recent_.emplace_back(self->total_, now);
            while (now - self->recent_.front().second > kRecent)
                self->recent_.pop_front();
        }
        pa_stream_drop(stream);
    }
    self->arrived_.notify_all();
}

void Monitor::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    cleared_ += samples_.size() / kChannels;
    samples_.clear();
    pieces_.clear();
}

std::vector<float> Monitor::frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

bool Monitor::waitFor(const std::function<bool(const std::vector<float>&)>& done,
                      std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return done(samples_); });
}

std::vector<float> Monitor::waitFrames(std::size_t from, std::size_t count) {
    const auto wanted = (from + count) * kChannels;
    const auto timeout = std::chrono::milliseconds(2000 + count * 1000 / kRate);
    waitFor([wanted](const std::vector<float>& s) { return s.size() >= wanted; }, timeout);
    return frames();
}

std::size_t Monitor::playingNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (recent_.empty())
        return samples_.size() / kChannels;
    // The sink plays in step with this clock, so each piece says when the sink played frame 0,
    // plus however long that piece took to get here. The quickest one took the least.
    const auto sinceFirst = [](std::size_t frames) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(frames) / kRate));
    };
    Clock::time_point start = Clock::time_point::max();
    for (const auto& [end, arrival] : recent_)
        start = std::min(start, arrival - sinceFirst(end));
    const double played = std::chrono::duration<double>(Clock::now() - start).count() * kRate;
    return static_cast<std::size_t>(std::max(0.0, played - double(cleared_)));
}

Monitor::Clock::time_point Monitor::arrivalOf(std::size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& piece : pieces_) {
        if (index < piece.first)
            return piece.second;
    }
    return pieces_.empty() ? Clock::now() : pieces_.back().second;
}
