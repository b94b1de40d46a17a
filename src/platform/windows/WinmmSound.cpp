// SPDX-License-Identifier: MIT
#include "platform/Sound.h"

#include "platform/AlarmTone.h"
#include "platform/windows/WinApi.h"

#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::wstring toWide(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                            length);
    return wide;
}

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

// Device 0 is the first waveform output, the one the alarm plays on.
const HWAVEOUT FirstDevice = nullptr;
const char* const OutputName = "waveout:0";

// winmm's volume word holds one 16-bit level a side; it cannot go past full.
DWORD toLevel(double level) {
    if (!(level > 0.0))
        return 0;
    if (level >= 1.0)
        return 0xFFFF;
    return static_cast<DWORD>(std::lround(level * 0xFFFF));
}

double fromLevel(DWORD level) {
    return static_cast<double>(level & 0xFFFF) / 0xFFFF;
}

// A file bigger than this is played by name, as winmm reads it, not read into memory first.
constexpr LONGLONG LargestImage = 256LL << 20;
// A file that has not started playing by then gives way to the alarm tone until it does.
constexpr std::chrono::seconds OpenPatience{2};

std::string winError(const char* what, unsigned long code) {
    return std::string(what) + " (Windows error " + std::to_string(code) + ")";
}

// Why winmm cannot play the WAV image, or nothing: a RIFF WAVE with some data, in a format the
// wave mapper takes. A file cut short is mended to say so, as winmm would read on past its end.
std::string imageProblem(std::vector<char>& image) {
    if (image.size() < 12 || std::memcmp(image.data(), "RIFF", 4) != 0 ||
        std::memcmp(image.data() + 8, "WAVE", 4) != 0)
        return "it is not a WAV file";
    std::vector<char> format;
    bool hasData = false;
    for (std::size_t at = 12; at + 8 <= image.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, image.data() + at + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t held = std::min<std::size_t>(size, image.size() - body);
        if (std::memcmp(image.data() + at, "fmt ", 4) == 0 && format.empty())
            format.assign(image.data() + body, image.data() + body + held);
        if (std::memcmp(image.data() + at, "data", 4) == 0) {
            hasData = held > 0;
            const auto heldSize = static_cast<std::uint32_t>(held);
            std::memcpy(image.data() + at + 4, &heldSize, 4);
            const auto riffSize = static_cast<std::uint32_t>(body + held - 8);
            std::memcpy(image.data() + 4, &riffSize, 4);
            break;
        }
        at = body + held + (held & 1);
    }
    if (format.size() < 16)
        return "it has no sound format";
    if (!hasData)
        return "it holds no audio data";
    // A plain PCM format may leave out the size of its extra bytes: none.
    format.resize(std::max(format.size(), sizeof(WAVEFORMATEX)), '\0');
    const MMRESULT result =
        waveOutOpen(nullptr, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX*>(format.data()), 0,
                    0, WAVE_FORMAT_QUERY);
    if (result != MMSYSERR_NOERROR)
        return "the wave output cannot play its format (winmm error " + std::to_string(result) +
               ")";
    return {};
}

// The whole file, or why not; `tooBig` when it is to be played by name.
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
    } else if (size.QuadPart > LargestImage) {
        tooBig = true;
    } else {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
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

// Runs `work` on a thread of its own; where there is none to be had, here, as an alarm late is
// better than none.
template <typename Work> void runApart(Work work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        work();
    }
}

// What plays, shared with the threads that open files, which may outlast the backend.
// Everything runs with `mutex` held, sndPlaySound included, so that a sound started by a
// thread cannot slip past a later play or stop.
struct Player {
    std::mutex mutex;
    std::condition_variable settled;
    unsigned play = 0;       // counts plays and stops; a thread acts for its own play only
    unsigned opened = 0;     // the last play whose file has been dealt with
    std::vector<char> image; // what winmm reads from memory; empty otherwise
    const std::vector<char> tone = alarmToneWav();
    Sound::Listener listener;
    SoundState state = SoundState::Ready;

    unsigned next() {
        ++play;
        settled.notify_all();
        return play;
    }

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

    void playFile(const std::string& fileName, std::vector<char> bytes, bool tooBig,
                  std::string problem) {
        const std::string label = "\"" + fileName + "\"";
        if (tooBig) {
            if (sndPlaySoundA(ansiFileName(fileName).c_str(),
                              SND_ASYNC | SND_LOOP | SND_NODEFAULT)) {
                image.clear();
                return;
            }
            problem = "winmm cannot play it";
        }
        if (problem.empty())
            problem = imageProblem(bytes);
        if (problem.empty())
            start(std::move(bytes));
        else
            fallBack(label, problem);
    }

    // (Wine does not stop a looping sound on a synchronous stop request; the asynchronous one
    // works on both.)
    void silence() { sndPlaySoundA(nullptr, SND_ASYNC); }

    void tell(const std::string& detail) {
        if (listener)
            listener(SoundReport{state, detail});
    }
};

// sndPlaySound plays on a thread of its own; files are read on threads of ours, so that slow
// storage keeps neither the caller nor the alarm waiting.
class WinmmSound final : public Sound {
public:
    void playFileLoop(const std::string& fileName) override {
        const std::shared_ptr<Player> player = m_player;
        unsigned play = 0;
        {
            std::lock_guard<std::mutex> lock(player->mutex);
            play = player->next();
            player->silence();
        }
        runApart([player, play, fileName] {
            std::unique_lock<std::mutex> lock(player->mutex);
            if (player->settled.wait_for(lock, OpenPatience, [&] {
                    return player->play != play || player->opened == play;
                }))
                return;
            player->tell(
                "\"" + fileName +
                "\" has not opened within 2 s; the built-in alarm tone plays until it does");
            player->start(player->tone);
        });
        runApart([player, play, fileName] {
            std::vector<char> bytes;
            bool tooBig = false;
            std::string problem = readFile(fileName, bytes, tooBig);
            std::lock_guard<std::mutex> lock(player->mutex);
            if (player->play != play)
                return;
            player->opened = play;
            player->settled.notify_all();
            player->playFile(fileName, std::move(bytes), tooBig, std::move(problem));
        });
    }

    void playMemoryLoop(std::vector<char> image) override {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->next();
        const std::string problem = imageProblem(image);
        if (problem.empty())
            m_player->start(std::move(image));
        else
            m_player->fallBack("the sound in memory", problem);
    }

    ~WinmmSound() override { stop(); }

    void stop() override {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->next();
        m_player->silence();
    }

    // winmm's alarm plays on wave-out device 0, which cannot go away.
    std::string output() override { return OutputName; }

    std::optional<Volume> volume(const std::string& output = {}) override {
        if (!isOwn(output, "cannot read the output volume"))
            return std::nullopt;
        DWORD word = 0;
        const MMRESULT result = waveOutGetVolume(FirstDevice, &word);
        if (result != MMSYSERR_NOERROR) {
            tell("cannot read the output volume: winmm error " + std::to_string(result));
            return std::nullopt;
        }
        return Volume{fromLevel(word), fromLevel(word >> 16)};
    }

    void setVolume(const Volume& volume, const std::string& output = {}) override {
        if (!isOwn(output, "cannot set the output volume"))
            return;
        const DWORD word = toLevel(volume.left) | toLevel(volume.right) << 16;
        const MMRESULT result = waveOutSetVolume(FirstDevice, word);
        if (result != MMSYSERR_NOERROR)
            tell("cannot set the output volume: winmm error " + std::to_string(result));
    }

    // waveOut has no mute: the output reads as never muted.
    std::optional<bool> muted(const std::string& output = {}) override {
        if (!isOwn(output, "cannot read the output's mute"))
            return std::nullopt;
        return false;
    }
    void setMuted(bool, const std::string& = {}) override {}

    SoundState probe() override {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->state = waveOutGetNumDevs() > 0 ? SoundState::Ready : SoundState::NoOutput;
        m_player->tell(m_player->state == SoundState::Ready
                           ? "sound check: there is a wave output"
                           : "sound check: there is no wave output");
        return m_player->state;
    }

    void setListener(Listener listener) override {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->listener = std::move(listener);
    }

private:
    // An empty name is the alarm's output; any other is one this backend never gave.
    bool isOwn(const std::string& output, const char* what) {
        if (output.empty() || output == OutputName)
            return true;
        tell(std::string(what) + ": the output " + output + " is gone");
        return false;
    }

    void tell(const std::string& detail) {
        std::lock_guard<std::mutex> lock(m_player->mutex);
        m_player->tell(detail);
    }

    std::shared_ptr<Player> m_player = std::make_shared<Player>();
};

} // namespace

std::unique_ptr<Sound> createPlatformSound() {
    return std::make_unique<WinmmSound>();
}
