// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Volume.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the sound system can do for an alarm right now.
enum class SoundState {
    Ready,      // reachable, with an output
    NoServer,   // the sound system cannot be reached
    NoOutput,   // reachable, but there is nothing to play on
    CannotPlay, // a sound that should play does not (the backend keeps trying)
    NoModule    // the program's own sound code cannot be loaded: no sound until a restart
};

// What a backend tells its owner. `detail` is for the log: the backend's own words, UTF-8.
// With NoModule it is for the person too: what cannot be loaded, and where.
struct SoundReport {
    SoundState state = SoundState::Ready;
    std::string detail;
    // A call that did not do what it was asked (an output that refused a change, say): worth
    // a warning in the log even while all else is well.
    bool failed = false;
};

// The sound card as the alarm sees it: looping playback and the output volume.
// Every call returns at once or within a short bound; playback runs on its own until stop()
// or the next play. Backends are plain C++, so each builds and is tested on its own.
class Sound {
public:
    using Listener = std::function<void(const SoundReport&)>;

    virtual ~Sound() = default;

    // Loops the named file (UTF-8 path). A file that cannot be played loops a
    // built-in alarm tone instead, so an alarm is never silent. The file is opened apart from
    // the caller; one still not playing after 2 s gives way to the tone until it does.
    virtual void playFileLoop(const std::string& fileName) = 0;
    // Opens the named file ahead of a playFileLoop() of it that is coming, so that the loop
    // starts at once, with no file to open then; an empty name lets go of it. Nothing plays,
    // and a backend that is not ready is not made ready for it.
    virtual void openAhead(const std::string& fileName) { static_cast<void>(fileName); }
    // Loops a whole WAV file image, which the backend keeps until stop() or the next play.
    virtual void playMemoryLoop(std::vector<char> image) = 0;
    // Ends playback and plays nothing else; does nothing when nothing plays.
    virtual void stop() = 0;

    // The output (a sound card, a headset) the alarm plays on, or would start on now, by the
    // sound system's own lasting name for it; empty when there is none or it cannot be reached.
    // A sound stays on its output while that output is there; when it goes, the sound moves
    // to the default one and the listener is told.
    virtual std::string output() = 0;

    // Each takes the output by the name output() gave; an empty name stands for output() now.
    // An output that is gone is neither read nor changed.
    // Nothing when the output cannot be reached or reports no volume.
    virtual std::optional<Volume> volume(const std::string& output = {}) = 0;
    // Nothing when the output cannot be reached.
    virtual std::optional<bool> muted(const std::string& output = {}) = 0;
    // True when the change was made, or sent to a sound system that makes it on its own time;
    // false when the output refused it, is gone or cannot be reached, which the listener hears
    // with the reason: the output then holds what it held.
    virtual bool setVolume(const Volume& volume, const std::string& output = {}) = 0;
    virtual bool setMuted(bool muted, const std::string& output = {}) = 0;

    // Asks whether the sound system can be reached and has an output; the answer also goes
    // to the listener.
    virtual SoundState probe() = 0;
    using Answer = std::function<void(SoundState)>;
    // As probe(), without waiting for a backend that is not ready yet: `answer` is called, on
    // any thread, once it can be given, and asking does not make the backend get ready. A new
    // listener drops an answer not given yet.
    virtual void probeWhenReady(Answer answer) { answer(probe()); }
    // The program's window is on screen: a backend that waits to load its libraries so as not
    // to slow the first paint starts now. Any other call starts it too.
    virtual void prepare() {}
    // Called on any thread, each time the state changes or a failure is worth a log line.
    // It may run while the backend holds its own lock: it must not call back into the Sound.
    virtual void setListener(Listener listener) = 0;
};

// The platform's backend, chosen by CMake.
std::unique_ptr<Sound> createPlatformSound();
