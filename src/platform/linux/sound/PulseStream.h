// SPDX-License-Identifier: MIT
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <string>

class AudioSource;

// The alarm's playback stream: plays an AudioSource on a ready connection, filled from it as the
// server asks. Used with the loop's lock held.
class PulseStream {
public:
    struct Events {
        std::function<void()> playing;                  // the server plays it
        std::function<void(const char* reason)> failed; // the server gave it up
        std::function<void()> moved;                    // the server moved it to another sink
        std::function<void()> sinkGone;                 // the sink it played on went
    };

    explicit PulseStream(Events events);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Starts `source`, which must outlive the stream, on the sink named `device` (null: the
    // default); false, with the server's reason, when it could not.
    bool open(pa_context* context, AudioSource& source, const char* device, const char*& reason);
    void close();
    bool isOpen() const { return m_stream != nullptr; }
    // Open, and neither failed nor ended.
    bool isGood() const;
    // The sink it plays on, once the server has said; empty before.
    std::string device() const;
    // The same sink's index; PA_INVALID_INDEX before.
    std::uint32_t deviceIndex() const;

private:
    static void onState(pa_stream* stream, void* data);
    static void onMoved(pa_stream* stream, void* data);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* data);

    Events m_events;
    pa_stream* m_stream = nullptr;
    AudioSource* m_source = nullptr;
};
