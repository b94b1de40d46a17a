// SPDX-License-Identifier: MIT
#include "platform/Sound.h"

#include "platform/windows/WinApi.h"

#include <mmsystem.h>

#include <cmath>
#include <string>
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
    // Unplayable either way; Windows then rings its default sound, as for a missing file.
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

// sndPlaySound plays on a thread of its own: everything here runs on the caller's thread.
class WinmmSound final : public Sound {
public:
    void playFileLoop(const std::string& fileName) override {
        const std::string name = ansiFileName(fileName);
        const std::vector<char> old = std::exchange(m_image, {});
        sndPlaySoundA(name.c_str(), SND_ASYNC | SND_LOOP);
    }

    void playMemoryLoop(std::vector<char> image) override {
        // An empty image would read as "stop"; one byte of nothing rings the default sound,
        // as any image winmm cannot play does.
        if (image.empty())
            image.push_back('\0');
        // The old image goes only once the new sound has taken its place: starting a sound
        // ends the one before it.
        const std::vector<char> old = std::exchange(m_image, std::move(image));
        sndPlaySoundA(m_image.data(), SND_ASYNC | SND_MEMORY | SND_LOOP);
    }

    ~WinmmSound() override { silence(); }

    void stop() override { silence(); }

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
        m_state = waveOutGetNumDevs() > 0 ? SoundState::Ready : SoundState::NoOutput;
        tell(m_state == SoundState::Ready ? "sound check: there is a wave output"
                                          : "sound check: there is no wave output");
        return m_state;
    }

    void setListener(Listener listener) override { m_listener = std::move(listener); }

private:
    // winmm reads a memory image for as long as it plays, so the image stays until the next
    // sound replaces it or the backend goes. (Wine does not stop a looping sound on a
    // synchronous stop request; the asynchronous one works on both.)
    void silence() { sndPlaySoundA(nullptr, SND_ASYNC); }

    // An empty name is the alarm's output; any other is one this backend never gave.
    bool isOwn(const std::string& output, const char* what) {
        if (output.empty() || output == OutputName)
            return true;
        tell(std::string(what) + ": the output " + output + " is gone");
        return false;
    }

    void tell(const std::string& detail) {
        if (m_listener)
            m_listener(SoundReport{m_state, detail});
    }

    std::vector<char> m_image; // what plays from memory; empty otherwise
    Listener m_listener;
    SoundState m_state = SoundState::Ready;
};

} // namespace

std::unique_ptr<Sound> createPlatformSound() {
    return std::make_unique<WinmmSound>();
}
