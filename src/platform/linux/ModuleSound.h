// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// A Sound whose backend lives in a shared object, loaded on a worker thread once prepare() or
// a call that needs it comes, so that its libraries cost the program nothing before its window
// is painted. Calls that come before the module is in wait for it, at most `patience`; after
// that they fail as with no sound server (a play asked for meanwhile still starts when the
// module arrives). probeWhenReady() neither waits nor starts the loading. A module that cannot
// be loaded is reported as NoModule, with its path, and the program runs on without sound.
class ModuleSound final : public Sound {
public:
    // `candidates`: absolute paths of the module, tried in turn.
    explicit ModuleSound(std::vector<std::string> candidates,
                         std::chrono::milliseconds patience = std::chrono::seconds(2));
    ~ModuleSound() override;
    ModuleSound(const ModuleSound&) = delete;
    ModuleSound& operator=(const ModuleSound&) = delete;

    // Starts loading, unless it has started; the first call that needs the module does it too.
    void load();

    void playFileLoop(const std::string& fileName) override;
    void openAhead(const std::string& fileName) override;
    void playMemoryLoop(std::vector<char> image) override;
    void stop() override;
    std::string output() override;
    std::optional<Volume> volume(const std::string& output = {}) override;
    bool setVolume(const Volume& volume, const std::string& output = {}) override;
    std::optional<bool> muted(const std::string& output = {}) override;
    bool setMuted(bool muted, const std::string& output = {}) override;
    SoundState probe() override;
    void probeWhenReady(Answer answer) override;
    void prepare() override;
    void setListener(Listener listener) override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// Where the program's sound module is: beside the executable (a build tree, or a folder the
// program was copied to with it), then in the library folder of the installed layout.
std::vector<std::string> soundModuleCandidates();
