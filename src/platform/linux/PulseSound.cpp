#include "AudioSource.h"
#include "Sound.h"
#include "VolumeMap.h"

#include <pulse/pulseaudio.h>

#include <cstdio>

namespace {

// The stream's whole buffer: short enough that the alarm starts and stops at once,
// long enough that a busy machine does not starve it.
constexpr pa_usec_t kBufferUsec = 40 * PA_USEC_PER_MSEC;
// The longest the caller's thread waits on the server, connection included.
constexpr pa_usec_t kVolumeWaitUsec = 300 * PA_USEC_PER_MSEC;
// A server that accepted the connection but stays silent this long is given up on.
constexpr pa_usec_t kConnectTimeoutUsec = 3 * PA_USEC_PER_SEC;
// While a sound should be playing but cannot, the server is tried again this often.
constexpr pa_usec_t kRetryUsec = 1 * PA_USEC_PER_SEC;

class Lock {
public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

struct SinkQuery {
    pa_threaded_mainloop* loop;
    bool done = false;
    bool found = false;
    const char* problem = "no output device";
    std::uint32_t index = 0;
    pa_cvolume volume{};
    pa_channel_map map{};
};

struct Ack {
    pa_threaded_mainloop* loop;
    bool done = false;
    bool ok = false;
};

// Plays on libpulse's own thread. Every call here takes the mainloop lock; the
// callbacks run with it held, so they never see a half-changed state.
class PulseSound final : public Sound {
public:
    PulseSound() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            std::fprintf(stderr, "Orvane: cannot start the sound thread; alarms are silent\n");
            if (loop_)
                pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return;
        }
        Lock lock(loop_);
        // libpulse offers monotonic timers only through a context; this one is
        // never connected and lives as long as the loop.
        clock_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvane timers");
        // Connecting now saves the first alarm the wait.
        connect();
    }

    ~PulseSound() override {
        if (!loop_)
            return;
        {
            Lock lock(loop_);
            dropStream();
            source_.reset();
            cancelTimer(retry_);
            dropContext();
            if (clock_)
                pa_context_unref(clock_);
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    void playFileLoop(const std::string& fileName) override { play(openSoundFile(fileName)); }

    void playMemoryLoop(const void* image, std::size_t size) override {
        play(openSoundImage(image, size));
    }

    void stop() override {
        if (!loop_)
            return;
        std::unique_ptr<AudioSource> old;
        Lock lock(loop_);
        dropStream();
        source_.swap(old);
        cancelTimer(retry_);
    }

    bool getVolume(std::uint32_t& volume) override {
        if (!loop_)
            return false;
        Lock lock(loop_);
        SinkQuery sink{loop_};
        if (!querySink(sink, pa_rtclock_now() + kVolumeWaitUsec)) {
            std::fprintf(stderr, "Orvane: cannot read the output volume: %s\n", sink.problem);
            return false;
        }
        volume = fromSinkVolume(sink.volume, sink.map);
        return true;
    }

    void setVolume(std::uint32_t volume) override {
        if (!loop_)
            return;
        Lock lock(loop_);
        const pa_usec_t deadline = pa_rtclock_now() + kVolumeWaitUsec;
        SinkQuery sink{loop_};
        if (!querySink(sink, deadline)) {
            std::fprintf(stderr, "Orvane: cannot set the output volume: %s\n", sink.problem);
            return;
        }
        const pa_cvolume wanted = toSinkVolume(volume, sink.map);
        Ack ack{loop_};
        pa_operation* op =
            pa_context_set_sink_volume_by_index(context_, sink.index, &wanted, &onAck, &ack);
        const char* problem = "the sound server does not answer";
        if (op) {
            const auto acked = [&] { return ack.done; };
            finish(op, acked, deadline);
            if (ack.done && !ack.ok)
                problem = pa_strerror(pa_context_errno(context_));
        }
        if (!ack.ok)
            std::fprintf(stderr, "Orvane: cannot set the output volume: %s\n", problem);
    }

private:
    void play(std::unique_ptr<AudioSource> source) {
        if (!loop_)
            return;
        Lock lock(loop_);
        dropStream();
        // The old source is closed after the lock is let go, when `source` goes.
        source_.swap(source);
        cancelTimer(retry_);
        announce_ = true;
        reconcile();
    }

    // Brings the server's side in line with source_: a stream while there is
    // something to play, a connection to make one on.
    void reconcile() {
        if (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            dropStream();
        if (!source_ || stream_)
            return;
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
            startStream();
        else
            connect(); // the stream follows from onContextState
    }

    void connect() {
        if (context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            return;
        dropContext();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvane");
        if (!context_) {
            connectionLost("out of memory");
            return;
        }
        pa_context_set_state_callback(context_, &onContextState, this);
        connectTimer_ = startTimer(kConnectTimeoutUsec, &onConnectTimeout);
        // No autospawn: starting a sound server is the desktop's business, and it
        // would block here.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            connectionLost(pa_strerror(pa_context_errno(context_)));
    }

    void dropContext() {
        cancelTimer(connectTimer_);
        if (!context_)
            return;
        dropStream();
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    // One line per call that wanted sound, not one per retry.
    void connectionLost(const char* reason) {
        if (source_ && announce_) {
            std::fprintf(stderr, "Orvane: no sound server (%s); the alarm cannot be heard\n",
                         reason);
            announce_ = false;
        }
        if (source_)
            scheduleRetry();
    }

    void startStream() {
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE,
                                          static_cast<std::uint32_t>(source_->rate()),
                                          static_cast<std::uint8_t>(source_->channels())};
        pa_channel_map map;
        if (sampleFormat.channels == 1)
            pa_channel_map_init_mono(&map);
        else if (sampleFormat.channels == 2)
            pa_channel_map_init_stereo(&map);
        else
            pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_WAVEEX);

        stream_ = pa_stream_new(context_, "Alarm", &sampleFormat, &map);
        if (!stream_) {
            streamFailed(pa_strerror(pa_context_errno(context_)));
            return;
        }
        pa_stream_set_state_callback(stream_, &onStreamState, this);
        pa_stream_set_write_callback(stream_, &onWrite, this);

        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kBufferUsec, &sampleFormat));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        // Full stream volume, unmuted, whatever the server remembers for us: a
        // stream muted once in a mixer must not make a silent alarm. Relative, so
        // that with flat volumes it does not push the sink above the user's level.
        pa_cvolume full;
        pa_cvolume_set(&full, sampleFormat.channels, PA_VOLUME_NORM);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED | PA_STREAM_RELATIVE_VOLUME);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, &full, nullptr) < 0) {
            const char* reason = pa_strerror(pa_context_errno(context_));
            dropStream();
            streamFailed(reason);
        }
    }

    void dropStream() {
        if (!stream_)
            return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)))
            pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    void streamFailed(const char* reason) {
        if (announce_) {
            std::fprintf(stderr, "Orvane: the alarm sound cannot play (%s); trying again\n",
                         reason);
            announce_ = false;
        }
        scheduleRetry();
    }

    void scheduleRetry() {
        if (!retry_)
            retry_ = startTimer(kRetryUsec, &onRetry);
    }

    pa_time_event* startTimer(pa_usec_t delay, pa_time_event_cb_t callback) {
        return clock_ ? pa_context_rttime_new(clock_, pa_rtclock_now() + delay, callback, this)
                      : nullptr;
    }

    void cancelTimer(pa_time_event*& timer) {
        if (!timer)
            return;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
        api->time_free(timer);
        timer = nullptr;
    }

    bool waitReady(pa_usec_t deadline, const char*& problem) {
        connect();
        const auto settled = [this] {
            return !context_ || pa_context_get_state(context_) == PA_CONTEXT_READY ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        };
        if (!waitUntil(settled, deadline)) {
            problem = "the sound server does not answer";
            return false;
        }
        if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) {
            problem = context_ ? pa_strerror(pa_context_errno(context_)) : "no sound server";
            return false;
        }
        return true;
    }

    bool querySink(SinkQuery& sink, pa_usec_t deadline) {
        if (!waitReady(deadline, sink.problem))
            return false;
        pa_operation* op =
            pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", &onSinkInfo, &sink);
        if (!op) {
            sink.problem = pa_strerror(pa_context_errno(context_));
            return false;
        }
        const auto answered = [&] { return sink.done; };
        if (!finish(op, answered, deadline)) {
            sink.problem = "the sound server does not answer";
            return false;
        }
        return sink.found;
    }

    // Waits for an operation until the deadline or until the connection drops it;
    // one that is late is cancelled, so that its callback can no longer touch the
    // caller's stack.
    template <class Done> bool finish(pa_operation* op, Done done, pa_usec_t deadline) {
        waitUntil([&] { return done() || pa_operation_get_state(op) != PA_OPERATION_RUNNING; },
                  deadline);
        const bool finished = done();
        if (!finished)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return finished;
    }

    // pa_threaded_mainloop_wait has no timeout of its own: a timer on the loop
    // wakes the wait at the deadline.
    template <class Done> bool waitUntil(Done done, pa_usec_t deadline) {
        if (done())
            return true;
        if (pa_threaded_mainloop_in_thread(loop_))
            return false;
        if (!clock_)
            return false;
        struct Alarm {
            pa_threaded_mainloop* loop;
            bool rang;
        } alarm{loop_, false};
        pa_time_event* timer = pa_context_rttime_new(
            clock_, deadline,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* a = static_cast<Alarm*>(data);
                a->rang = true;
                pa_threaded_mainloop_signal(a->loop, 0);
            },
            &alarm);
        while (!done() && !alarm.rang)
            pa_threaded_mainloop_wait(loop_);
        cancelTimer(timer);
        return done();
    }

    static void onContextState(pa_context* context, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            self->cancelTimer(self->connectTimer_);
            self->reconcile();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->cancelTimer(self->connectTimer_);
            self->connectionLost(pa_strerror(pa_context_errno(context)));
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void onConnectTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        self->cancelTimer(self->connectTimer_);
        if (!self->context_ || pa_context_get_state(self->context_) == PA_CONTEXT_READY)
            return;
        self->dropContext();
        self->connectionLost("the sound server does not answer");
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        self->cancelTimer(self->retry_);
        self->reconcile();
    }

    static void onStreamState(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        if (pa_stream_get_state(stream) != PA_STREAM_FAILED)
            return;
        pa_context* context = pa_stream_get_context(stream);
        // A lost server is told about by onContextState.
        if (PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            self->streamFailed(pa_strerror(pa_context_errno(context)));
    }

    static void onWrite(pa_stream* stream, std::size_t bytes, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        if (!self->source_)
            return;
        const std::size_t frameBytes = sizeof(float) * self->source_->channels();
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
            self->source_->fill(static_cast<float*>(buffer), frames);
            if (pa_stream_write(stream, buffer, filled, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            bytes -= filled;
        }
    }

    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* data) {
        auto* sink = static_cast<SinkQuery*>(data);
        if (eol < 0) {
            sink->problem = pa_strerror(pa_context_errno(context));
            sink->done = true;
        } else if (info) {
            sink->found = true;
            sink->index = info->index;
            sink->volume = info->volume;
            sink->map = info->channel_map;
        } else {
            sink->done = true;
        }
        pa_threaded_mainloop_signal(sink->loop, 0);
    }

    static void onAck(pa_context*, int success, void* data) {
        auto* ack = static_cast<Ack*>(data);
        ack->done = true;
        ack->ok = success != 0;
        pa_threaded_mainloop_signal(ack->loop, 0);
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* clock_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::unique_ptr<AudioSource> source_; // what should be heard now; null when quiet
    pa_time_event* retry_ = nullptr;
    pa_time_event* connectTimer_ = nullptr;
    bool announce_ = true;
};

} // namespace

std::unique_ptr<Sound> createPlatformSound() {
    return std::make_unique<PulseSound>();
}
