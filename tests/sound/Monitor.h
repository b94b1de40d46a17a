// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// Records what reaches a sink's monitor source, with the time each piece arrived.
// Frames are interleaved float stereo at Rate.
class Monitor {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;

    // server: a PulseAudio server string, or empty for the one PULSE_SERVER names.
    // fragment: how much sound each piece holds. Small pieces time arrivals finely, but on
    // PipeWire they shrink the whole graph's period, which a loaded machine cannot keep up
    // with: the sink itself then skips, and the test would hear gaps it made.
    explicit Monitor(const std::string& server = {},
                     const std::string& source = "orvane_test.monitor",
                     std::chrono::milliseconds fragment = std::chrono::milliseconds(20));
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    bool recording() const { return m_stream != nullptr; }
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
    // The index the frame the sink plays at this moment will have: what arrived so far, plus
    // what is on its way here, as the quickest of the recent pieces shows. Set against it, a
    // busy machine that holds the recording up does not make the sound look late.
    std::size_t playingNow() const;

private:
    static void onRead(pa_stream* stream, std::size_t bytes, void* data);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<float> m_samples;
    std::vector<std::pair<std::size_t, Clock::time_point>> m_pieces; // end frame, arrival
    // The same over the last Recent, counted from the recording's start.
    static constexpr std::chrono::seconds Recent{2};
    std::deque<std::pair<std::size_t, Clock::time_point>> m_recent;
    std::size_t m_total = 0;   // frames recorded
    std::size_t m_cleared = 0; // frames recorded before the last clear()
};
