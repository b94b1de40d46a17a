// SPDX-License-Identifier: MIT
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PulseLoop;

// The outputs (sinks) and which is the default, as the server last described them, followed
// through the server's events so that a volume and mute are known at once when an alarm asks
// for them. Changes of volume and mute go out without waiting for the answer; a refusal is
// told when it comes. Used with the loop's lock held.
class PulseSink {
public:
    struct Output {
        std::string name;
        std::uint32_t index = 0;
        pa_cvolume volume{};
        pa_channel_map map{};
        bool mute = false;
    };
    struct State {
        std::string problem = "no output device"; // why there is no default output
        std::string defaultName;
        std::vector<Output> outputs;

        // Null when there is no such output.
        const Output* find(const std::string& name) const;
        const Output* defaultOutput() const { return find(defaultName); }
        // The output named while it is there, else the default.
        const Output* findOrDefault(const std::string& name) const {
            const Output* found = find(name);
            return found ? found : defaultOutput();
        }
    };
    // Where a change the server refused is told, as a line for the log.
    using Tell = std::function<void(const std::string&)>;

    PulseSink(PulseLoop& loop, Tell tell);
    PulseSink(const PulseSink&) = delete;
    PulseSink& operator=(const PulseSink&) = delete;

    // The connection is ready: follows its sinks from now on.
    void follow(pa_context* context);
    // The connection goes, and what was asked on it with it.
    void forget();

    // The server described its sinks since follow().
    bool known() const { return m_known; }
    // Valid while known().
    const State& state() const { return m_state; }
    // Waits until the server described the sinks since follow(), the one numbered `playing`
    // among them (PA_INVALID_INDEX: none); false when no description came by `deadline`.
    bool waitDescribed(std::uint32_t playing, pa_usec_t deadline);
    // Changes sent and not answered yet.
    int pendingChanges() const { return m_pendingChanges; }

    // Both need a known output; a change that cannot be sent is told with `what`, and false.
    bool setVolume(const Output& output, const pa_cvolume& volume, const char* what);
    bool setMuted(const Output& output, bool muted, const char* what);

private:
    bool ready() const;
    bool describes(std::uint32_t index) const;
    void refresh();
    void askSinks();
    bool sent(pa_operation* operation, const char* what);
    void changeAnswered(int success, const char* what);
    void described();
    Output* own(const Output& output);

    static void onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                        void* data);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* data);
    static void onInfo(pa_context* context, const pa_sink_info* info, int eol, void* data);
    static void onVolumeSet(pa_context*, int success, void* data);
    static void onMuted(pa_context*, int success, void* data);
    static void onUnmuted(pa_context*, int success, void* data);

    PulseLoop& m_loop;
    Tell m_tell;
    pa_context* m_context = nullptr; // the connection followed, once ready

    State m_state;                 // valid while m_known
    bool m_known = false;          // the server described the sinks since follow()
    State m_incoming;              // the description being received
    bool m_refreshing = false;     // a description is asked for
    bool m_refreshAgain = false;   // and another one after it
    unsigned m_changesSent = 0;    // volume and mute changes sent
    unsigned m_refreshAskedAt = 0; // m_changesSent when the description was asked for
    int m_pendingChanges = 0;      // sent and not answered yet
};
