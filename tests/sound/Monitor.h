#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// Records what reaches a sink's monitor source, with the time each piece arrived.
// Frames are interleaved float stereo at kRate.
class Monitor {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    // server: a PulseAudio server string, or empty for the one PULSE_SERVER names.
    explicit Monitor(const std::string& server = {},
                     const std::string& source = "orvane_test.monitor");
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    bool recording() const { return stream_ != nullptr; }
    // Forgets what was recorded so far.
    void clear();
    std::vector<float> frames() const;
    // Waits until `done` holds for the frames recorded since clear(); false on timeout.
    bool waitFor(const std::function<bool(const std::vector<float>&)>& done,
                 std::chrono::milliseconds timeout);
    // Waits for `count` more frames past `from` (a frame index); returns all frames.
    std::vector<float> waitFrames(std::size_t from, std::size_t count);
    // When the piece holding frame `index` arrived.
    Clock::time_point arrivalOf(std::size_t index) const;

private:
    static void onRead(pa_stream* stream, std::size_t bytes, void* data);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<float> samples_;
    std::vector<std::pair<std::size_t, Clock::time_point>> pieces_; // end frame, arrival
};
