// SPDX-License-Identifier: MIT
#include "platform/linux/ModuleSound.h"
#include "platform/linux/ElfCheck.h"
#include "platform/linux/OwnFiles.h"
#include "platform/linux/sound/SoundModuleEntry.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const std::string CannotLoad = "音声モジュールを読み込めません: ";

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
        if (!safeFromOthers(path, problem)) {
            problem += "; it is not loaded";
            continue;
        }
        if (!wholeElfFile(path, problem))
            continue;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            problem = error ? error : path + " cannot be loaded";
            continue;
        }
        const auto entry = reinterpret_cast<SoundModuleEntry>(dlsym(handle, SoundModuleEntryName));
        Sound* sound = entry ? entry(SoundModuleAbi) : nullptr;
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
        // The person is shown this: the paths come first.
        for (const std::string& path : candidates)
            why += (why.empty() ? "" : ", ") + path;
        why += ": not found";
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
    Answer answer;            // a probe to make as soon as the module is in, and whom to tell
    // A play asked for while the module was away, made once it arrives.
    enum class Play { None, File, Image } pending = Play::None;
    std::string pendingFile;
    std::vector<char> pendingImage;
    std::string pendingAhead; // opened ahead once the module is in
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
        std::unique_lock<std::mutex> lock(mutex);
        if (!loaded) {
            phase = Phase::Failed;
            failure = why;
            tell(SoundState::NoModule, CannotLoad + failure);
            if (answer)
                std::exchange(answer, nullptr)(SoundState::NoModule);
        } else {
            loaded->setListener(listener);
            backend = std::move(loaded);
            phase = Phase::Loaded;
            // The owner heard that there is no sound; now there is, and it may set its
            // volume again.
            if (failureTold)
                tell(SoundState::Ready, "the sound module is loaded");
            if (!pendingAhead.empty() && pending == Play::None)
                backend->openAhead(pendingAhead);
            if (pending == Play::File)
                backend->playFileLoop(pendingFile);
            else if (pending == Play::Image)
                backend->playMemoryLoop(std::move(pendingImage));
            pending = Play::None;
        }
        settled.notify_all();
        // Here on the worker, so the window never waits for the sound server's answer. The
        // backend outlives the worker: the destructor joins it first.
        if (Sound* ready = backend.get(); ready && answer) {
            lock.unlock();
            const SoundState state = ready->probe();
            lock.lock();
            // Under the lock: a new listener, its owner gone, may have dropped it meanwhile.
            if (answer)
                std::exchange(answer, nullptr)(state);
        }
    }

    // Runs `call` on the backend once the module is in, out of the lock. When it is not in
    // after the wait, the call fails as with no sound server, told as `what`, and `missing`
    // runs instead, under the lock, for what the call returns then.
    template <class Call, class Missing>
    auto forward(const char* what, Call call, Missing missing) {
        std::unique_lock<std::mutex> lock(mutex);
        start();
        settled.wait_for(lock, patience,
                         [this] { return phase == Phase::Loaded || phase == Phase::Failed; });
        if (Sound* ready = backend.get()) {
            lock.unlock();
            return call(*ready);
        }
        fail(what);
        return missing();
    }

    // With the mutex held.
    void fail(const char* what) {
        failureTold = true;
        if (phase == Phase::Failed)
            tell(SoundState::NoModule, CannotLoad + failure);
        else
            tell(SoundState::NoServer, std::string(what) + ": " + CannotLoad +
                                           "still loading after " +
                                           std::to_string(patience.count()) + " ms");
    }

    void tell(SoundState state, const std::string& detail) {
        if (listener)
            listener(SoundReport{state, detail});
    }
};

ModuleSound::ModuleSound(std::vector<std::string> candidates, std::chrono::milliseconds patience)
    : m_state(std::make_shared<State>()) {
    m_state->candidates = std::move(candidates);
    m_state->patience = patience;
}

ModuleSound::~ModuleSound() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        worker = std::move(m_state->worker);
    }
    if (worker.joinable())
        worker.join();
    std::unique_ptr<Sound> backend;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        backend = std::move(m_state->backend);
        m_state->listener = nullptr;
    }
}

void ModuleSound::load() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->start();
}

void ModuleSound::prepare() {
    load();
}

void ModuleSound::playFileLoop(const std::string& fileName) {
    m_state->forward(
        "cannot play the alarm sound", [&](Sound& backend) { backend.playFileLoop(fileName); },
        [&] {
            m_state->pending = State::Play::File;
            m_state->pendingFile = fileName;
        });
}

void ModuleSound::openAhead(const std::string& fileName) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Only ever ahead of time: not worth loading the module for, nor waiting on it.
    Sound* backend = m_state->backend.get();
    if (!backend) {
        m_state->pendingAhead = fileName;
        return;
    }
    lock.unlock();
    backend->openAhead(fileName);
}

void ModuleSound::playMemoryLoop(std::vector<char> image) {
    m_state->forward(
        "cannot play the alarm sound",
        [&](Sound& backend) { backend.playMemoryLoop(std::move(image)); },
        [&] {
            m_state->pending = State::Play::Image;
            m_state->pendingImage = std::move(image);
        });
}

void ModuleSound::stop() {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Nothing plays before the module is in: nothing to wait for.
    m_state->pending = State::Play::None;
    m_state->pendingImage.clear();
    if (Sound* backend = m_state->backend.get()) {
        lock.unlock();
        backend->stop();
    }
}

std::string ModuleSound::output() {
    return m_state->forward(
        "cannot find the output", [](Sound& backend) { return backend.output(); },
        [] { return std::string(); });
}

std::optional<Volume> ModuleSound::volume(const std::string& output) {
    return m_state->forward(
        "cannot read the output volume", [&](Sound& backend) { return backend.volume(output); },
        [] { return std::optional<Volume>(); });
}

bool ModuleSound::setVolume(const Volume& volume, const std::string& output) {
    return m_state->forward(
        "cannot set the output volume",
        [&](Sound& backend) { return backend.setVolume(volume, output); }, [] { return false; });
}

std::optional<bool> ModuleSound::muted(const std::string& output) {
    return m_state->forward(
        "cannot read the output's mute", [&](Sound& backend) { return backend.muted(output); },
        [] { return std::optional<bool>(); });
}

bool ModuleSound::setMuted(bool muted, const std::string& output) {
    return m_state->forward(
        muted ? "cannot mute the output" : "cannot unmute the output",
        [&](Sound& backend) { return backend.setMuted(muted, output); }, [] { return false; });
}

SoundState ModuleSound::probe() {
    return m_state->forward(
        "sound check", [](Sound& backend) { return backend.probe(); },
        [this] {
            return m_state->phase == State::Phase::Failed ? SoundState::NoModule
                                                          : SoundState::NoServer;
        });
}

void ModuleSound::probeWhenReady(Answer answer) {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    switch (m_state->phase) {
    case State::Phase::Idle:
    case State::Phase::Loading:
        m_state->answer = std::move(answer);
        return;
    case State::Phase::Failed:
        m_state->tell(SoundState::NoModule, CannotLoad + m_state->failure);
        answer(SoundState::NoModule);
        return;
    case State::Phase::Loaded:
        break;
    }
    Sound* backend = m_state->backend.get();
    lock.unlock();
    answer(backend->probe());
}

void ModuleSound::setListener(Listener listener) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->answer = nullptr;
    m_state->listener = listener;
    if (m_state->backend)
        m_state->backend->setListener(std::move(listener));
}

std::vector<std::string> soundModuleCandidates() {
    return ownFileCandidates(ORVANE_SOUND_MODULE_FILE);
}
