// SPDX-License-Identifier: MIT
#include "platform/linux/sound/PulseSound.h"

#include "platform/linux/sound/AudioSource.h"
#include "platform/linux/sound/BackgroundOpener.h"
#include "platform/linux/sound/PulseLoop.h"
#include "platform/linux/sound/PulseSink.h"
#include "platform/linux/sound/PulseStream.h"
#include "platform/linux/sound/StateReporter.h"
#include "platform/linux/sound/VolumeMap.h"

#include <string>
#include <utility>

namespace {

// The longest the caller's thread waits on the server, connection included.
constexpr pa_usec_t VolumeWaitUsec = 300 * PA_USEC_PER_MSEC;
// A server that accepted the connection but stays silent this long is given up on.
constexpr pa_usec_t ConnectTimeoutUsec = 3 * PA_USEC_PER_SEC;
// While a sound should be playing but cannot, the server is tried again this often.
constexpr pa_usec_t RetryUsec = 1 * PA_USEC_PER_SEC;

constexpr const char* NoThread = "cannot start the sound thread; alarms are silent";

// Plays on libpulse's own thread (PulseLoop). Every call here takes the loop's lock; the
// callbacks run with it held, so they never see a half-changed state.
class PulseSound final : public Sound {
public:
    explicit PulseSound(SoundFileOpener opener)
        : m_files(opener), m_ahead(std::move(opener)),
          m_sink(m_loop, [this](const std::string& line) { m_reports.tell(line, true); }),
          m_stream({[this] {
                        m_reports.recover(
                            {SoundState::NoServer, SoundState::NoOutput, SoundState::CannotPlay},
                            "the alarm sound plays");
                        noteOutput();
                    },
                    [this](const char* reason) { streamFailed(reason); }, [this] { noteOutput(); },
                    [this] {
                        // Not Ready until it plays again: where it lands is raised, even there.
                        m_reports.report(SoundState::NoOutput,
                                         "the output " + m_output +
                                             " went; the alarm moves to the default",
                                         false);
                        m_output.clear();
                        reconcile();
                    }}) {
        // Without a loop, the listener is told once there is one.
        if (!m_loop.valid())
            return;
        PulseLoop::Lock lock(m_loop);
        // Connecting now saves the first alarm the wait.
        connect();
    }

    ~PulseSound() override {
        m_files.cancel();
        m_ahead.cancel();
        if (!m_loop.valid())
            return;
        PulseLoop::Lock lock(m_loop);
        // Changes still on their way, such as the person's volume put back as the program
        // ends, would be dropped with the connection.
        m_loop.waitUntil([this] { return m_sink.pendingChanges() == 0 || !contextReady(); },
                         pa_rtclock_now() + VolumeWaitUsec);
        m_stream.close();
        m_source.reset();
        m_loop.cancelTimer(m_retry);
        dropContext();
    }

    // Opened apart: a file on slow storage must keep neither the caller nor the ring waiting.
    void playFileLoop(const std::string& fileName) override {
        if (std::unique_ptr<AudioSource> ready = m_ahead.take(fileName)) {
            play(std::move(ready));
            return;
        }
        const unsigned play = this->play(nullptr);
        m_files.open(fileName, complaints(), [this, play](std::unique_ptr<AudioSource> source) {
            opened(play, std::move(source));
        });
    }

    void openAhead(const std::string& fileName) override {
        if (m_loop.valid())
            m_ahead.open(fileName, complaints());
    }

    void playMemoryLoop(std::vector<char> image) override {
        play(openSoundImage(std::move(image), complaints()));
    }

    void stop() override {
        if (!m_loop.valid())
            return;
        std::unique_ptr<AudioSource> old;
        PulseLoop::Lock lock(m_loop);
        m_stream.close();
        m_source.swap(old);
        m_output.clear();
        m_loop.cancelTimer(m_retry);
        ++m_plays;
    }

    std::string output() override {
        return onOutput({}, "cannot find the output", std::string(),
                        [](const PulseSink::Output& found) { return found.name; });
    }

    // Read from what the server last told of the sink, so that an alarm does not wait on it.
    std::optional<Volume> volume(const std::string& output = {}) override {
        return onOutput(output, "cannot read the output volume", std::optional<Volume>(),
                        [](const PulseSink::Output& found) {
                            return std::optional<Volume>(fromSinkVolume(found.volume, found.map));
                        });
    }

    bool setVolume(const Volume& volume, const std::string& output = {}) override {
        const char* what = "cannot set the output volume";
        return onOutput(output, what, false, [&](const PulseSink::Output& found) {
            return m_sink.setVolume(found, toSinkVolume(volume, found.map), what);
        });
    }

    std::optional<bool> muted(const std::string& output = {}) override {
        return onOutput(output, "cannot read the output's mute", std::optional<bool>(),
                        [](const PulseSink::Output& found) { return std::optional(found.mute); });
    }

    bool setMuted(bool muted, const std::string& output = {}) override {
        const char* what = muted ? "cannot mute the output" : "cannot unmute the output";
        return onOutput(output, what, false, [&](const PulseSink::Output& found) {
            return m_sink.setMuted(found, muted, what);
        });
    }

    SoundState probe() override {
        if (!m_loop.valid()) {
            m_reports.report(SoundState::NoServer, NoThread, true);
            return SoundState::NoServer;
        }
        PulseLoop::Lock lock(m_loop);
        const char* said = "the server answers and has an output"; // or what is wrong
        const SoundState state = awaitSink(said);
        m_reports.report(state, std::string("sound check: ") + said, true);
        return state;
    }

    void setListener(Listener listener) override {
        m_reports.setListener(std::move(listener));
        if (!m_loop.valid())
            m_reports.report(SoundState::NoServer, NoThread, true);
    }

private:
    // Returns the number of this play, which what is opened for it must bear.
    unsigned play(std::unique_ptr<AudioSource> source) {
        if (!m_loop.valid())
            return 0;
        PulseLoop::Lock lock(m_loop);
        m_stream.close();
        // The old source is closed after the lock is let go, when `source` goes.
        m_source.swap(source);
        m_loop.cancelTimer(m_retry);
        m_announce = true;
        // The alarm stays on the output it starts on; the default may change meanwhile.
        const PulseSink::Output* start = m_sink.known() ? m_sink.state().defaultOutput() : nullptr;
        m_output = start ? start->name : std::string();
        reconcile();
        return ++m_plays;
    }

    // On an opening thread: the tone standing in for a slow file, or the file itself.
    void opened(unsigned play, std::unique_ptr<AudioSource> source) {
        if (!m_loop.valid())
            return;
        PulseLoop::Lock lock(m_loop);
        if (play != m_plays)
            return;
        // The stream takes the format of its source.
        m_stream.close();
        m_source.swap(source);
        reconcile();
    }

    // Brings the server's side in line with m_source: a stream while there is something to
    // play, a connection to make one on.
    void reconcile() {
        if (m_stream.isOpen() && !m_stream.isGood())
            m_stream.close();
        if (!m_source || m_stream.isOpen())
            return;
        if (contextReady()) {
            const char* reason = nullptr;
            // Back on its own output while that is there, else on the default.
            const bool kept = m_sink.known() && m_sink.state().find(m_output);
            if (!m_stream.open(m_context, *m_source, kept ? m_output.c_str() : nullptr, reason))
                streamFailed(reason);
        } else {
            connect(); // the stream follows from onContextState
        }
    }

    // --- The connection. ---------------------------------------------------------------------

    void connect() {
        if (m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            return;
        dropContext();
        m_context = pa_context_new(m_loop.api(), "Orvane");
        if (!m_context) {
            connectionLost("out of memory");
            return;
        }
        pa_context_set_state_callback(m_context, &onContextState, this);
        m_connectTimer = m_loop.startTimer(ConnectTimeoutUsec, &onConnectTimeout, this);
        // No autospawn: starting a sound server is the desktop's business, and it would block
        // here.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            connectionLost(pa_strerror(pa_context_errno(m_context)));
    }

    void dropContext() {
        m_loop.cancelTimer(m_connectTimer);
        m_sink.forget();
        if (!m_context)
            return;
        m_stream.close();
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    bool contextReady() const {
        return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    void connectionLost(const char* reason) {
        if (!m_source)
            return;
        fail(SoundState::NoServer,
             std::string("no sound server (") + reason + "); the alarm cannot be heard");
        scheduleRetry();
    }

    void streamFailed(const char* reason) {
        fail(SoundState::CannotPlay,
             std::string("the alarm sound cannot play (") + reason + "); trying again");
        scheduleRetry();
    }

    void scheduleRetry() {
        if (!m_retry)
            m_retry = m_loop.startTimer(RetryUsec, &onRetry, this);
    }

    bool waitReady(pa_usec_t deadline, const char*& problem) {
        connect();
        const auto settled = [this] {
            return !m_context || pa_context_get_state(m_context) == PA_CONTEXT_READY ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
        };
        if (!m_loop.waitUntil(settled, deadline)) {
            problem = "the sound server does not answer";
            return false;
        }
        if (!contextReady()) {
            problem = m_context ? pa_strerror(pa_context_errno(m_context)) : "no sound server";
            return false;
        }
        return true;
    }

    // The sinks as the server last described them, once there is a connection and an answer;
    // Ready, or what is missing and why. Without `needDefault`, an output is not needed.
    SoundState awaitSink(const char*& problem, bool needDefault = true) {
        const pa_usec_t deadline = pa_rtclock_now() + VolumeWaitUsec;
        if (!waitReady(deadline, problem))
            return SoundState::NoServer;
        if (!m_sink.waitDescribed(m_stream.deviceIndex(), deadline)) {
            problem = "the sound server does not answer";
            return SoundState::NoServer;
        }
        if (needDefault && !m_sink.state().defaultOutput()) {
            problem = m_sink.state().problem.c_str();
            return SoundState::NoOutput;
        }
        return SoundState::Ready;
    }

    // The output named, or the alarm's own for an empty name, for a call that reads or
    // changes it; a failure is told with `what`.
    const PulseSink::Output* findOutput(const std::string& name, const char* what) {
        const char* problem = nullptr;
        const SoundState state = awaitSink(problem, name.empty());
        if (state != SoundState::Ready) {
            m_reports.report(state, std::string(what) + ": " + problem, true);
            return nullptr;
        }
        if (!name.empty()) {
            const PulseSink::Output* found = m_sink.state().find(name);
            if (!found)
                m_reports.tell(std::string(what) + ": the output " + name + " is gone");
            return found;
        }
        m_reports.recover({SoundState::NoServer, SoundState::NoOutput},
                          "the output can be reached again");
        // While the alarm sounds, the output it plays on; once that went, the default.
        return m_sink.state().findOrDefault(m_source ? m_output : std::string());
    }

    // `use` on the output findOutput() finds, with the loop's lock held; `none` without one.
    template <class Result, class Use>
    Result onOutput(const std::string& name, const char* what, Result none, Use use) {
        if (!m_loop.valid())
            return none;
        PulseLoop::Lock lock(m_loop);
        const PulseSink::Output* found = findOutput(name, what);
        return found ? use(*found) : none;
    }

    // The server put the stream on a sink, at the start or after the one it played on went.
    void noteOutput() {
        const std::string device = m_stream.device();
        if (!device.empty() && device != m_output)
            m_reports.tell("the alarm sound plays on the output " + (m_output = device));
    }

    static void onContextState(pa_context* context, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            self->m_loop.cancelTimer(self->m_connectTimer);
            self->m_sink.follow(context);
            self->m_reports.recover({SoundState::NoServer},
                                    "the sound server can be reached again");
            self->reconcile();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            self->m_loop.cancelTimer(self->m_connectTimer);
            self->connectionLost(pa_strerror(pa_context_errno(context)));
        }
        self->m_loop.signal();
    }

    static void onConnectTimeout(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        self->m_loop.cancelTimer(self->m_connectTimer);
        if (!self->m_context || pa_context_get_state(self->m_context) == PA_CONTEXT_READY)
            return;
        self->dropContext();
        self->connectionLost("the sound server does not answer");
        self->m_loop.signal();
    }

    static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
        auto* self = static_cast<PulseSound*>(data);
        self->m_loop.cancelTimer(self->m_retry);
        self->reconcile();
    }

    // --- What the listener hears. ------------------------------------------------------------

    // A failure is told once per call that wanted sound and whenever it changes the state,
    // not at every retry.
    void fail(SoundState state, const std::string& detail) {
        m_reports.report(state, detail, m_announce);
        m_announce = false;
    }

    // Where a sound that gives way to the alarm tone says why, now or later while it plays.
    Complaint complaints() {
        return [this](const std::string& line) { m_reports.tell(line); };
    }

    // The openers outlive the loop, though what they deliver takes its lock: safe only because
    // the destructor cancels them before anything else, and cancel() waits for a delivery.
    BackgroundOpener m_files;
    OpenedAhead m_ahead;
    PulseLoop m_loop; // everything below lives on it, and goes before it
    pa_context* m_context = nullptr;
    PulseSink m_sink;
    PulseStream m_stream;
    std::unique_ptr<AudioSource> m_source; // what should be heard now; null when quiet
    pa_time_event* m_retry = nullptr;
    pa_time_event* m_connectTimer = nullptr;
    bool m_announce = true; // the current play call has not told its failure yet
    std::string m_output;   // the sink the alarm sound is on, or starts on; empty when quiet
    unsigned m_plays = 0;   // counts plays and stops; a file opened late for another is dropped

    StateReporter m_reports;
};

} // namespace

std::unique_ptr<Sound> createPulseSound(SoundFileOpener opener) {
    return std::make_unique<PulseSound>(opener ? std::move(opener)
                                               : SoundFileOpener(&openSoundFile));
}
