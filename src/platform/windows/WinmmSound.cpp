// SPDX-License-Identifier: MIT
#include "platform/windows/WinmmSound.h"

#include "platform/AlarmTone.h"
#include "platform/OpenApart.h"
#include "platform/WavImage.h"
#include "platform/windows/EndpointVolumes.h"
#include "platform/windows/WinApi.h"
#include "platform/windows/WinText.h"

#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Empty when the ANSI code page cannot spell the name.
std::string toAnsi(const std::wstring& wide) {
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy)
        return {};
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0], length,
                        nullptr, nullptr);
    return ansi;
}

// sndPlaySoundA reads names in the ANSI code page; the caller hands us UTF-8. A name
// the code page cannot spell goes by its 8.3 short name, which it always can.
std::string ansiFileName(const std::string& utf8) {
    const std::wstring wide = toWide(utf8);
    std::string ansi = toAnsi(wide);
    if (!ansi.empty() || wide.empty())
        return ansi;
    const DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (length > 0) {
        std::wstring shortName(length, L'\0');
        const DWORD written = GetShortPathNameW(wide.c_str(), &shortName[0], length);
        shortName.resize(written);
        ansi = toAnsi(shortName);
    }
    // Unplayable either way: winmm says so, and the alarm tone rings instead.
    return ansi.empty() ? utf8 : ansi;
}

// Where Core Audio cannot be had, the alarm still plays on the wave mapper; the name says that
// its level is not ours to read or set.
const char* const WaveMapper = "waveout:mapper";

// A file bigger than this is played by name, as winmm reads it, not read into memory first.
constexpr LONGLONG LargestImage = 256LL << 20;
// Of such a file, only this much of its start is read, to hear whether it plays anything: a
// few seconds of sound in most formats, read at a cost the ring hardly notices. A silence
// longer than it holds goes unnoticed, and then winmm plays that.
constexpr std::size_t LargeFileHead = 4u << 20;
// What openAhead() read is played only while it is this fresh; an older read may miss a change
// to the file since, and the file is read anew.
constexpr std::chrono::minutes AheadKeptFor{1};

std::string winError(const char* what, unsigned long code) {
    return std::string(what) + " (Windows error " + std::to_string(code) + ")";
}

void put32(std::vector<char>& bytes, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Why winmm cannot play the WAV image, or why it would play nothing, or nothing: a RIFF WAVE
// with some data, in a format the wave mapper takes, that can be heard. A file cut short is
// mended to say so, as winmm would read on past its end.
std::string imageProblem(std::vector<char>& image) {
    const WavImage wav(image.data(), image.size());
    if (!wav.problem().empty())
        return wav.problem();
    put32(image, wav.dataHeader() + 4, wav.dataHeld());
    put32(image, 4, wav.dataHeader() + wav.dataHeld());
    std::vector<char> format(wav.format(), wav.format() + wav.formatSize());
    // A plain PCM format may leave out the size of its extra bytes: none.
    format.resize(std::max(format.size(), sizeof(WAVEFORMATEX)), '\0');
    const MMRESULT result =
        waveOutOpen(nullptr, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX*>(format.data()), 0,
                    0, WAVE_FORMAT_QUERY);
    if (result != MMSYSERR_NOERROR)
        return "the wave output cannot play its format (winmm error " + std::to_string(result) +
               ")";
    return wav.playsNothing();
}

// The whole file, or why not; `tooBig` when it is to be played by name, and then its start.
std::string readFile(const std::string& utf8, std::vector<char>& bytes, bool& tooBig) {
    if (utf8.empty())
        return "no file name";
    const HANDLE file = CreateFileW(toWide(utf8).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return winError("it cannot be opened", GetLastError());
    std::string problem;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        problem = winError("its size cannot be read", GetLastError());
    } else {
        tooBig = size.QuadPart > LargestImage;
        bytes.resize(tooBig ? LargeFileHead : static_cast<std::size_t>(size.QuadPart));
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD got = 0;
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
            if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) {
                problem = winError("it cannot be read", GetLastError());
                break;
            }
            if (got == 0)
                break;
            done += got;
        }
        bytes.resize(done);
    }
    CloseHandle(file);
    return problem;
}

// A sound file read and judged, ready to start.
struct SoundFile {
    std::vector<char> image; // the whole file, for winmm to read from memory
    bool byName = false;     // too big for memory: winmm reads it by name
    std::string problem;     // why it cannot play, or plays nothing
};

// Reads and judges on an opening thread, so that the player only has to start what it gets.
SoundFile readSound(const std::string& fileName) {
    SoundFile file;
    file.problem = readFile(fileName, file.image, file.byName);
    if (!file.problem.empty())
        return file;
    if (file.byName) {
        file.problem = WavImage(file.image.data(), file.image.size(), false).playsNothing();
        file.image = {};
    } else {
        file.problem = imageProblem(file.image);
    }
    return file;
}

// What plays, shared with the threads that open files, which may outlast the backend.
// Everything runs with `mutex` held, sndPlaySound included, so that a sound started by a
// thread cannot slip past a later play or stop.
struct Player {
    std::mutex mutex;
    std::vector<char> image; // what winmm reads from memory; empty otherwise
    const std::vector<char> tone = alarmToneWav();
    Sound::Listener listener;
    SoundState state = SoundState::Ready;
    std::optional<SoundFile> ahead; // what openAhead() read
    std::chrono::steady_clock::time_point aheadAt;

    // winmm reads a memory image for as long as it plays, so the image stays until the next
    // sound replaces it or the backend goes: starting a sound ends the one before it.
    void start(std::vector<char> next) {
        const std::vector<char> old = std::exchange(image, std::move(next));
        sndPlaySoundA(image.data(), SND_ASYNC | SND_MEMORY | SND_LOOP | SND_NODEFAULT);
    }

    // Never Windows' default sound, which a sound scheme of none does not have.
    void fallBack(const std::string& label, const std::string& reason) {
        tell("cannot play " + label + ": " + reason + "; playing the built-in alarm tone instead");
        start(tone);
    }

    void play(const std::string& fileName, SoundFile file) {
        if (file.byName && file.problem.empty()) {
            if (sndPlaySoundA(ansiFileName(fileName).c_str(),
                              SND_ASYNC | SND_LOOP | SND_NODEFAULT)) {
                image.clear();
                return;
            }
            file.problem = "winmm cannot play it";
        }
        if (file.problem.empty())
            start(std::move(file.image));
        else
            fallBack("\"" + fileName + "\"", file.problem);
    }

    // (Wine does not stop a looping sound on a synchronous stop request; the asynchronous one
    // works on both.)
    void silence() { sndPlaySoundA(nullptr, SND_ASYNC); }

    void tell(const std::string& detail, bool failed = false) {
        if (listener)
            listener(SoundReport{state, detail, failed});
    }
};

// sndPlaySound plays on a thread of its own; files are read and judged on threads of ours
// (platform/OpenApart.h), so that slow storage keeps neither the caller nor the alarm waiting.
class WinmmSound final : public Sound {
public:
    void playFileLoop(const std::string& fileName) override {
        m_files.cancel();
        const std::shared_ptr<Player> player = m_player;
        std::optional<SoundFile> ready = takeAhead(fileName);
        {
            std::lock_guard<std::mutex> lock(player->mutex);
            if (ready) {
                player->play(fileName, std::move(*ready));
                return;
            }
            player->silence();
        }
        m_files.start([fileName](const auto&) { return readSound(fileName); },
                      [player, fileName](SoundFile file) {
                          std::lock_guard<std::mutex> lock(player->mutex);
                          player->play(fileName, std::move(file));
                      },
                      [player, fileName] {
                          std::lock_guard<std::mutex> lock(player->mutex);
                          player->tell(notOpenedYet(fileName));
                          player->start(player->tone);
                      });
    }

    // The file is read and judged apart, and kept for the play of it that is coming. Nothing
    // plays, and winmm is only asked whether it takes the format.
    void openAhead(const std::string& fileName) override {
        const std::shared_ptr<Player> player = m_player;
        if (fileName == m_aheadName) {
            std::lock_guard<std::mutex> lock(player->mutex);
            if (!player->ahead || isFresh(*player))
                return; // under way, or read
        }
        m_aheadFiles.cancel();
        m_aheadName = fileName;
        {
            std::lock_guard<std::mutex> lock(player->mutex);
            player->ahead.reset();
        }
        if (fileName.empty())
            return;
        m_aheadFiles.start([fileName](const auto&) { return readSound(fileName); },
                           [player](SoundFile file) {
                               std::lock_guard<std::mutex> lock(player->mutex);
                               player->ahead = std::move(file);
                               player->aheadAt = std::chrono::steady_clock::now();
                           });
    }

    void playMemoryLoop(std::vector<char> image) override {
        m_files.cancel();
        const std::string problem = imageProblem(image);
        std::lock_guard<std::mutex> lock(m_player->mutex);
        if (problem.empty())
            m_player->start(std::move(image));
        else
            m_player->fallBack("the sound in memory", problem);
    }

    explicit WinmmSound(IMMDeviceEnumerator* devices)
        : m_endpoints(
              devices, [this](const std::string& detail) { complain(detail); },
              [this](bool hasOutput, const std::string& detail) {
                  outputsChanged(hasOutput, detail);
              }) {}
    ~WinmmSound() override { stop(); }

    void stop() override {
        m_files.cancel();
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->silence();
    }

    // The wave mapper plays on the default output of the console role, and Windows moves its
    // streams to the next default when that one goes.
    std::string output() override {
        return m_endpoints.available() ? m_endpoints.defaultOutput() : WaveMapper;
    }

    std::optional<Volume> volume(const std::string& output = {}) override {
        return m_endpoints.volume(output);
    }

    bool setVolume(const Volume& volume, const std::string& output = {}) override {
        const bool set = m_endpoints.setVolume(volume, output);
        // The program's own slider in the mixer multiplies with the output's level.
        m_endpoints.openSession(output);
        return set;
    }

    std::optional<bool> muted(const std::string& output = {}) override {
        return m_endpoints.muted(output);
    }

    bool setMuted(bool muted, const std::string& output = {}) override {
        return m_endpoints.setMuted(muted, output);
    }

    SoundState probe() override {
        SoundState state = SoundState::NoOutput;
        if (m_endpoints.available())
            state = m_endpoints.defaultOutput().empty() ? SoundState::NoOutput : SoundState::Ready;
        else if (waveOutGetNumDevs() > 0)
            state = SoundState::Ready;
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->state = state;
        m_player->tell(state == SoundState::Ready ? "sound check: there is an output"
                                                  : "sound check: there is no output");
        return state;
    }

    void setListener(Listener listener) override {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->listener = std::move(listener);
    }

private:
    void complain(const std::string& detail) {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->tell(detail, true);
    }

    // On a thread of the system's.
    void outputsChanged(bool hasOutput, const std::string& detail) {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->state = hasOutput ? SoundState::Ready : SoundState::NoOutput;
        m_player->tell(detail);
    }

    static bool isFresh(const Player& player) {
        return std::chrono::steady_clock::now() - player.aheadAt <= AheadKeptFor;
    }

    // What openAhead() read of this file while it is fresh; nothing otherwise, and then the file
    // is read the usual way. A read still under way is dropped for that one.
    std::optional<SoundFile> takeAhead(const std::string& fileName) {
        if (fileName.empty() || fileName != m_aheadName)
            return std::nullopt;
        m_aheadFiles.cancel();
        m_aheadName.clear();
        std::lock_guard<std::mutex> lock(m_player->mutex);
        std::optional<SoundFile> ahead = std::exchange(m_player->ahead, std::nullopt);
        if (ahead && !isFresh(*m_player))
            return std::nullopt;
        return ahead;
    }

    std::shared_ptr<Player> m_player = std::make_shared<Player>();
    // Touched by the caller's thread only. What they deliver takes the player's lock, so
    // they are cancelled before it is taken.
    OpenApart m_files;
    OpenApart m_aheadFiles;
    std::string m_aheadName; // the file openAhead() was last asked for
    // Last, so that it stops telling of the outputs before the player goes.
    EndpointVolumes m_endpoints;
};

} // namespace

std::unique_ptr<Sound> createWinmmSound(IMMDeviceEnumerator* devices) {
    return std::make_unique<WinmmSound>(devices);
}

std::unique_ptr<Sound> createPlatformSound() {
    return createWinmmSound(nullptr);
}
