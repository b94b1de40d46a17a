// SPDX-License-Identifier: MIT
#include "platform/linux/PulseSound.h"

#include "platform/linux/AudioSource.h"
#include "platform/linux/VolumeMap.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The stream's whole buffer, long enough that a busy machine, ours or the server's, does not
// starve it. Starting and stopping do not wait for it: the first request is filled at once,
// and a stream that ends is taken out of the mix.
constexpr pa_usec_t kBufferUsec = 250 * PA_USEC_PER_MSEC;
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

// The default sink as the server last described it.
struct SinkState {
    bool found = false;
    std::string problem = "no output device"; // why it was not found
    std::uint32_t index = 0;
    pa_cvolume volume{};
    pa_channel_map map{};
    bool mute = false;
};

// Plays on libpulse's own thread. Every call here takes the mainloop lock; the
// callbacks run with it held, so they never see a half-changed state. The listener is called
// from either side, often with that lock held: it must not call back in.
class PulseSound final : public Sound {
public:
    PulseSound() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
            // Told to the listener once there is one.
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
            // Changes still on their way, such as the person's volume put back as the program
            // ends, would be dropped with the connection.
            waitUntil([this] { return pendingChanges_ == 0 || !contextReady(); },
                      pa_rtclock_now() + kVolumeWaitUsec);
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

    void playFileLoop(const std::string& fileName) override {
        play(openSoundFile(fileName, complaints()));
    }

    void playMemoryLoop(std::vector<char> image) override {
        play(openSoundImage(std::move(image), complaints()));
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

    // Read from what the server last told of the sink, so that an alarm does not wait on it.
    std::optional<Volume> volume() override {
        if (!loop_)
            return std::nullopt;
        Lock lock(loop_);
        if (!findSink("cannot read the output volume"))
            return std::nullopt;
        return fromSinkVolume(sink_.volume, sink_.map);
    }

    // Sent without waiting for the answer; a refusal is told when it comes.
    void setVolume(const Volume& volume) override {
        if (!loop_)
            return;
        Lock lock(loop_);
        if (!findSink("cannot set the output volume"))
            return;
        const pa_cvolume wanted = toSinkVolume(volume, sink_.map);
        if (sent(pa_context_set_sink_volume_by_index(context_, sink_.index, &wanted, &onVolumeSet,
                                                     this),
                 "cannot set the output volume"))
            sink_.volume = wanted;
    }

    std::optional<bool> muted() override {
        if (!loop_)
            return std::nullopt;
        Lock lock(loop_);
        if (!findSink("cannot read the output's mute"))
            return std::nullopt;
        return sink_.mute;
    }

    void setMuted(bool muted) override {
        if (!loop_)
            return;
        const char* what = muted ? "cannot mute the output" : "cannot unmute the output";
        Lock lock(loop_);
        if (!findSink(what))
            return;
        if (sent(pa_context_set_sink_mute_by_index(context_, sink_.index, muted,
                                                   muted ? &onMuted : &onUnmuted, this),
                 what))
            sink_.mute = muted;
    }

    SoundState probe() override {
        if (!loop_) {
            report(SoundState::NoServer, kNoThread, true);
            return SoundState::NoServer;
        }
        Lock lock(loop_);
        const char* problem = nullptr;
        const SoundState state = awaitSink(problem);
        if (state != SoundState::Ready) {
            report(state, std::string("sound check: ") + problem, true);
            return state;
        }
        report(SoundState::Ready, "sound check: the server answers and has an output", true);
        return SoundState::Ready;
    }

    void setListener(Listener listener) override {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener_ = std::move(listener);
        if (!loop_) {
            state_ = SoundState::NoServer;
            notify(kNoThread);
        }
    }

private:
    static constexpr const char* kNoThread = "cannot start the sound thread; alarms are silent";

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
        sinkKnown_ = false;
        refreshing_ = false;
        refreshAgain_ = false;
        // Operations die with the connection, and their callbacks with them.
        pendingChanges_ = 0;
        if (!context_)
            return;
        dropStream();
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    void connectionLost(const char* reason) {
        if (!source_)
            return;
        fail(SoundState::NoServer,
             std::string("no sound server (") + reason + "); the alarm cannot be heard");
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
        fail(SoundState::CannotPlay,
             std::string("the alarm sound cannot play (") + reason + "); trying again");
        scheduleRetry();
    }

    // A failure is told once per call that wanted sound and whenever it changes the state,
    // not at every retry.
    void fail(SoundState state, const std::string& detail) {
        report(state, detail, announce_);
        announce_ = false;
    }

    // Tells the listener of `state`: always, or only when it differs from the last one told.
    void report(SoundState state, const std::string& detail, bool always) {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        if (!always && state == state_)
            return;
        state_ = state;
        notify(detail);
    }

    // Back to Ready from any of `from`.
    void recover(std::initializer_list<SoundState> from, const char* detail) {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        if (std::find(from.begin(), from.end(), state_) == from.end())
            return;
        state_ = SoundState::Ready;
        notify(detail);
    }

    // A line for the log that leaves the state as it is.
    void tell(const std::string& detail) {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        notify(detail);
    }

    // With listenerMutex_ held, so that reports from both threads arrive one at a time.
    void notify(const std::string& detail) {
        if (listener_)
            listener_(SoundReport{state_, detail});
    }

    // Where a sound that gives way to the alarm tone says why, now or later while it plays.
    Complaint complaints() {
        return [this](const std::string& line) { tell(line); };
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

    // The sink as the server last described it, once there is a connection and an answer;
    // Ready, or what is missing and why.
    SoundState awaitSink(const char*& problem) {
        const pa_usec_t deadline = pa_rtclock_now() + kVolumeWaitUsec;
        if (!waitReady(deadline, problem))
            return SoundState::NoServer;
        // The first description is asked for as the connection is made; it is on its way.
        if (!waitUntil([this] { return sinkKnown_ || !contextReady(); }, deadline) || !sinkKnown_) {
            problem = "the sound server does not answer";
            return SoundState::NoServer;
        }
        if (!sink_.found) {
            problem = sink_.problem.c_str();
            return SoundState::NoOutput;
        }
        return SoundState::Ready;
    }

    // The default sink, for a call that reads or changes it; a failure is told with `what`.
    bool findSink(const char* what) {
        const char* problem = nullptr;
        const SoundState state = awaitSink(problem);
        if (state != SoundState::Ready) {
            report(state, std::string(what) + ": " + problem, true);
            return false;
        }
        recover({SoundState::NoServer, SoundState::NoOutput}, "the output can be reached again");
        return true;
    }

    bool contextReady() const {
        return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
    }

    // A change is on its way. Descriptions asked for before it may no longer hold.
    bool sent(pa_operation* op, const char* what) {
        if (!op) {
            tell(std::string(what) + ": " + pa_strerror(pa_context_errno(context_)));
            return false;
        }
        pa_operation_unref(op);
        ++pendingChanges_;
        ++changesSent_;
        return true;
    }

    void changeAnswered(int success, const char* what) {
        if (pendingChanges_ > 0)
            --pendingChanges_;
        if (!success) {
            tell(std::string(what) + ": " + pa_strerror(pa_context_errno(context_)));
            // What was taken for the sink's state is not so.
            refreshSink();
        }
        pa_threaded_mainloop_signal(loop_, 0);
    }

    // Asks the server to describe the default sink; one question at a time, and one more when
    // something changed while it was asked.
    void refreshSink() {
        if (!contextReady())
            return;
        if (refreshing_) {
            refreshAgain_ = true;
            return;
        }
        incoming_ = SinkState{};
        refreshAskedAt_ = changesSent_;
        pa_operation* op =
            pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", &onSinkInfo, this);
        if (!op)
            return;
        pa_operation_unref(op);
        refreshing_ = true;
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
            // Told of every change to the outputs, the sink's volume and mute are known at
            // once when an alarm asks for them.
            pa_context_set_subscribe_callback(context, &onSinkEvent, self);
            pa_operation* op =
                pa_context_subscribe(context,
                                     static_cast<pa_subscription_mask_t>(
                                         PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                                     nullptr, nullptr);
            if (op)
                pa_operation_unref(op);
            self->refreshSink();
            self->recover({SoundState::NoServer}, "the sound server can be reached again");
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
        if (pa_stream_get_state(stream) == PA_STREAM_READY)
            self->recover({SoundState::NoServer, SoundState::NoOutput, SoundState::CannotPlay},
                          "the alarm sound plays");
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

    static void onSinkEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                            void* data) {
        auto* self = static_cast<PulseSound*>(data);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // The server's events include a change of default sink; of the sinks' own, only
        // those that may concern the default one.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
            (facility == PA_SUBSCRIPTION_EVENT_SINK &&
             (kind != PA_SUBSCRIPTION_EVENT_CHANGE || !self->sink_.found ||
              index == self->sink_.index)))
            self->refreshSink();
    }

    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        if (!eol && info) {
            SinkState& sink = self->incoming_;
            sink.found = true;
            sink.mute = info->mute != 0;
            sink.index = info->index;
            sink.volume = info->volume;
            sink.map = info->channel_map;
            return;
        }
        if (eol < 0)
            self->incoming_.problem = pa_strerror(pa_context_errno(context));
        self->refreshing_ = false;
        // An answer to a question asked before our own change would undo it here; the
        // change brings its own event, and with it a fresh answer.
        if (self->refreshAskedAt_ == self->changesSent_) {
            self->sink_ = self->incoming_;
            self->sinkKnown_ = true;
        } else {
            self->refreshAgain_ = true;
        }
        if (self->refreshAgain_) {
            self->refreshAgain_ = false;
            self->refreshSink();
        }
        pa_threaded_mainloop_signal(self->loop_, 0);
    }

    static void onVolumeSet(pa_context*, int success, void* data) {
        static_cast<PulseSound*>(data)->changeAnswered(success, "cannot set the output volume");
    }
    static void onMuted(pa_context*, int success, void* data) {
        static_cast<PulseSound*>(data)->changeAnswered(success, "cannot mute the output");
    }
    static void onUnmuted(pa_context*, int success, void* data) {
        static_cast<PulseSound*>(data)->changeAnswered(success, "cannot unmute the output");
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* clock_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::unique_ptr<AudioSource> source_; // what should be heard now; null when quiet
    pa_time_event* retry_ = nullptr;
    pa_time_event* connectTimer_ = nullptr;
    bool announce_ = true; // the current play call has not told its failure yet

    SinkState sink_;              // valid while sinkKnown_
    bool sinkKnown_ = false;      // the server described the sink since the connection was made
    SinkState incoming_;          // the description being received
    bool refreshing_ = false;     // a description is asked for
    bool refreshAgain_ = false;   // and another one after it
    unsigned changesSent_ = 0;    // volume and mute changes sent
    unsigned refreshAskedAt_ = 0; // changesSent_ when the description was asked for
    int pendingChanges_ = 0;      // sent and not answered yet

    std::mutex listenerMutex_; // guards the two below
    Listener listener_;
    SoundState state_ = SoundState::Ready; // the last state told
};

} // namespace

std::unique_ptr<Sound> createPulseSound() {
    return std::make_unique<PulseSound>();
}
