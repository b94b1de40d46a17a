// SPDX-License-Identifier: MIT
#include "platform/linux/SoundModule.h"
#include "platform/linux/OwnFiles.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const std::string kCannotLoad = "音声モジュールを読み込めません: ";

// Loads the first candidate that is an Orvane sound module of this build. The module stays
// loaded until the process ends: libpulse's threads and handlers must not lose their code.
std::unique_ptr<Sound> openModule(const std::vector<std::string>& candidates, std::string& why) {
    std::string problem;
    for (const std::string& path : candidates) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode)) {
            problem = path + " is not a regular file";
            continue;
        }
        // Whoever may replace the file or its folder could run code as the person.
        if ((st.st_mode & S_IWOTH) != 0 || anyoneMayWrite(folderOf(path))) {
            problem = path + " may be changed by anyone; it is not loaded";
            continue;
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            problem = error ? error : path + " cannot be loaded";
            continue;
        }
        const auto entry = reinterpret_cast<SoundModuleEntry>(dlsym(handle, kSoundModuleEntry));
        Sound* sound = entry ? entry(kSoundModuleAbi) : nullptr;
        if (!sound) {
            problem = path + (entry ? " belongs to another version of Orvane"
                                    : " is not an Orvane sound module");
            dlclose(handle);
            continue;
        }
        return std::unique_ptr<Sound>(sound);
    }
    if (!problem.empty()) {
        why = problem;
    } else {
        why = "not found (looked for";
        for (const std::string& path : candidates)
            why += " " + path;
        why += ")";
    }
    return nullptr;
}

} // namespace

struct ModuleSound::State {
    enum class Phase { Idle, Loading, Loaded, Failed };

    std::vector<std::string> candidates;
    std::chrono::milliseconds patience;

    std::mutex mutex; // guards all below
    std::condition_variable settled;
    Phase phase = Phase::Idle;
    std::string failure; // why the module is not there
    std::unique_ptr<Sound> backend;
    Listener listener;
    bool failureTold = false; // calls failed for want of the module, and were told so
    // A play asked for while the module was away, made once it arrives.
    enum class Play { None, File, Image } pending = Play::None;
    std::string pendingFile;
    std::vector<char> pendingImage;
    std::thread worker;

    // With the mutex held.
    void start() {
        if (phase != Phase::Idle)
            return;
        phase = Phase::Loading;
        worker = std::thread([this] { run(); });
    }

    void run() {
        std::string why;
        std::unique_ptr<Sound> loaded = openModule(candidates, why);
        std::lock_guard<std::mutex> lock(mutex);
        if (!loaded) {
            phase = Phase::Failed;
            failure = why;
            tell(SoundState::NoServer, kCannotLoad + failure);
        } else {
            loaded->setListener(listener);
            backend = std::move(loaded);
            phase = Phase::Loaded;
            // The owner heard that there is no sound; now there is, and it may set its
            // volume again.
            if (failureTold)
                tell(SoundState::Ready, "the sound module is loaded");
            if (pending == Play::File)
                backend->playFileLoop(pendingFile);
            else if (pending == Play::Image)
                backend->playMemoryLoop(std::move(pendingImage));
            pending = Play::None;
        }
        settled.notify_all();
    }

    // With the mutex held: the backend once it is there, or null after the wait.
    Sound* await(std::unique_lock<std::mutex>& lock) {
        start();
        settled.wait_for(lock, patience,
                         [this] { return phase == Phase::Loaded || phase == Phase::Failed; });
        return backend.get();
    }

    // With the mutex held.
    void fail(const char* what) {
        failureTold = true;
        tell(SoundState::NoServer,
             std::string(what) + ": " + kCannotLoad +
                 (phase == Phase::Failed
                      ? failure
                      : "still loading after " + std::to_string(patience.count()) + " ms"));
    }

    void tell(SoundState state, const std::string& detail) {
        if (listener)
            listener(SoundReport{state, detail});
    }
};

ModuleSound::ModuleSound(std::vector<std::string> candidates, std::chrono::milliseconds patience)
    : state_(std::make_shared<State>()) {
    state_->candidates = std::move(candidates);
    state_->patience = patience;
}

ModuleSound::~ModuleSound() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        worker = std::move(state_->worker);
    }
    if (worker.joinable())
        worker.join();
    std::unique_ptr<Sound> backend;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        backend = std::move(state_->backend);
        state_->listener = nullptr;
    }
}

void ModuleSound::load() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->start();
}

std::function<void()> ModuleSound::loader() {
    return [weak = std::weak_ptr<State>(state_)] {
        if (const auto state = weak.lock()) {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->start();
        }
    };
}

void ModuleSound::playFileLoop(const std::string& fileName) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (Sound* backend = state_->await(lock)) {
        lock.unlock();
        backend->playFileLoop(fileName);
        return;
    }
    state_->pending = State::Play::File;
    state_->pendingFile = fileName;
    state_->fail("cannot play the alarm sound");
}

void ModuleSound::playMemoryLoop(std::vector<char> image) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (Sound* backend = state_->await(lock)) {
        lock.unlock();
        backend->playMemoryLoop(std::move(image));
        return;
    }
    state_->pending = State::Play::Image;
    state_->pendingImage = std::move(image);
    state_->fail("cannot play the alarm sound");
}

void ModuleSound::stop() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Nothing plays before the module is in: nothing to wait for.
    state_->pending = State::Play::None;
    state_->pendingImage.clear();
    if (Sound* backend = state_->backend.get()) {
        lock.unlock();
        backend->stop();
    }
}

std::optional<Volume> ModuleSound::volume() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (Sound* backend = state_->await(lock)) {
        lock.unlock();
        return backend->volume();
    }
    state_->fail("cannot read the output volume");
    return std::nullopt;
}

void ModuleSound::setVolume(const Volume& volume) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (Sound* backend = state_->await(lock)) {
        lock.unlock();
        backend->setVolume(volume);
        return;
    }
    state_->fail("cannot set the output volume");
}

std::optional<bool> ModuleSound::muted() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (Sound* backend = state_->await(lock)) {
        lock.unlock();
        return backend->muted();
    }
    state_->fail("cannot read the output's mute");
    return std::nullopt;
}

void ModuleSound::setMuted(bool muted) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (Sound* backend = state_->await(lock)) {
        lock.unlock();
        backend->setMuted(muted);
        return;
    }
    state_->fail(muted ? "cannot mute the output" : "cannot unmute the output");
}

SoundState ModuleSound::probe() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (Sound* backend = state_->await(lock)) {
        lock.unlock();
        return backend->probe();
    }
    state_->fail("sound check");
    return SoundState::NoServer;
}

void ModuleSound::setListener(Listener listener) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->listener = listener;
    if (state_->backend)
        state_->backend->setListener(std::move(listener));
}

std::vector<std::string> soundModuleCandidates() {
    return ownFileCandidates(ORVANE_SOUND_MODULE_FILE);
}
