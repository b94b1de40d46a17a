// SPDX-License-Identifier: MIT
#include "platform/linux/sound/PulseStream.h"

#include "platform/linux/sound/AudioSource.h"

#include <cstdint>
#include <utility>

namespace {

// The stream's whole buffer, long enough that a busy machine, ours or the server's, does not
// starve it. Starting and stopping do not wait for it: the first request is filled at once,
// and a stream that ends is taken out of the mix.
constexpr pa_usec_t BufferUsec = 250 * PA_USEC_PER_MSEC;

} // namespace

PulseStream::PulseStream(Events events) : m_events(std::move(events)) {}

PulseStream::~PulseStream() {
    close();
}

bool PulseStream::open(pa_context* context, AudioSource& source, const char* device,
                       const char*& reason) {
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE,
                                      static_cast<std::uint32_t>(source.rate()),
                                      static_cast<std::uint8_t>(source.channels())};
    pa_channel_map map;
    if (sampleFormat.channels == 1)
        pa_channel_map_init_mono(&map);
    else if (sampleFormat.channels == 2)
        pa_channel_map_init_stereo(&map);
    else
        pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX);

    m_stream = pa_stream_new(context, "Alarm", &sampleFormat, &map);
    if (!m_stream) {
        reason = pa_strerror(pa_context_errno(context));
        return false;
    }
    m_source = &source;
    pa_stream_set_state_callback(m_stream, &onState, this);
    pa_stream_set_write_callback(m_stream, &onWrite, this);
    pa_stream_set_moved_callback(m_stream, &onMoved, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(BufferUsec, &sampleFormat));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Full stream volume, unmuted, whatever the server remembers for us: a stream muted once
    // in a mixer must not make a silent alarm. Relative, so that with flat volumes it does not
    // push the sink above the user's level. Not moved: another output becoming the default
    // must not take the alarm away from the one it rings on; the owner follows a sink that
    // goes.
    pa_cvolume full;
    pa_cvolume_set(&full, sampleFormat.channels, PA_VOLUME_NORM);
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED |
                                       PA_STREAM_RELATIVE_VOLUME | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_playback(m_stream, device, &attr, flags, &full, nullptr) < 0) {
        reason = pa_strerror(pa_context_errno(context));
        close();
        return false;
    }
    return true;
}

void PulseStream::close() {
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_source = nullptr;
}

bool PulseStream::isGood() const {
    return m_stream && PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream));
}

void PulseStream::onMoved(pa_stream*, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    if (self->m_events.moved)
        self->m_events.moved();
}

void PulseStream::onState(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    if (pa_stream_get_state(stream) == PA_STREAM_READY)
        self->m_events.playing();
    if (pa_stream_get_state(stream) != PA_STREAM_FAILED)
        return;
    pa_context* context = pa_stream_get_context(stream);
    // A lost server is told about with the connection.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        return;
    if (pa_context_errno(context) == PA_ERR_KILLED && self->m_events.sinkGone)
        self->m_events.sinkGone();
    else
        self->m_events.failed(pa_strerror(pa_context_errno(context)));
}

void PulseStream::onWrite(pa_stream* stream, std::size_t bytes, void* data) {
    AudioSource* source = static_cast<PulseStream*>(data)->m_source;
    if (!source)
        return;
    const std::size_t frameBytes = sizeof(float) * source->channels();
    while (bytes >= frameBytes) {
        void* buffer = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
            return;
        const std::size_t frames = size / frameBytes;
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        const std::size_t filled = frames * frameBytes;
        source->fill(static_cast<float*>(buffer), frames);
        if (pa_stream_write(stream, buffer, filled, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= filled;
    }
}

std::string PulseStream::device() const {
    if (!isGood() || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return {};
    const char* name = pa_stream_get_device_name(m_stream);
    return name ? name : "";
}

std::uint32_t PulseStream::deviceIndex() const {
    if (!isGood() || pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return PA_INVALID_INDEX;
    return pa_stream_get_device_index(m_stream);
}
