// SPDX-License-Identifier: MIT
// A stand-in sound module for the loader's tests: it tells its listener of each call instead
// of playing. ORVANE_FAKE_MODULE_DELAY_MS makes it slow to start; ORVANE_FAKE_MODULE_OTHER_ABI
// makes it one from another build.
#include "platform/linux/sound/SoundModuleEntry.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

class Recorder final : public Sound {
public:
    void playFileLoop(const std::string& fileName) override { say("play " + fileName); }
    void openAhead(const std::string& fileName) override { say("ahead " + fileName); }
    void playMemoryLoop(std::vector<char> image) override {
        say("play " + std::to_string(image.size()) + " bytes");
    }
    void stop() override { say("stop"); }
    std::string output() override {
        say("output");
        return "fake";
    }
    std::optional<Volume> volume(const std::string& output = {}) override {
        say("volume" + on(output));
        return Volume{0.25, 0.5};
    }
    bool setVolume(const Volume& volume, const std::string& output = {}) override {
        say("set volume " + std::to_string(volume.left) + " " + std::to_string(volume.right) +
            on(output));
        return true;
    }
    std::optional<bool> muted(const std::string& output = {}) override {
        say("muted" + on(output));
        return true;
    }
    bool setMuted(bool muted, const std::string& output = {}) override {
        say((muted ? "mute" : "unmute") + on(output));
        return true;
    }
    SoundState probe() override {
        say("probe");
        return SoundState::Ready;
    }
    void setListener(Listener listener) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listener = std::move(listener);
    }

private:
    static std::string on(const std::string& output) {
        return output.empty() ? std::string() : " on " + output;
    }

    void say(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_listener)
            m_listener(SoundReport{SoundState::Ready, "fake: " + what});
    }

    std::mutex m_mutex;
    Listener m_listener;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Sound* orvane_sound_module_create(int abi) {
    if (const char* delay = std::getenv("ORVANE_FAKE_MODULE_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    const int own = SoundModuleAbi + (std::getenv("ORVANE_FAKE_MODULE_OTHER_ABI") ? 1 : 0);
    return abi == own ? new Recorder : nullptr;
}
