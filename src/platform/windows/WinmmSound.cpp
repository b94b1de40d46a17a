#include "Sound.h"

#include "WinApi.h"

#include <mmsystem.h>

#include <string>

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
const HWAVEOUT kFirstDevice = nullptr;

class WinmmSound final : public Sound {
public:
    void playFileLoop(const std::string& fileName) override {
        const std::string name = ansiFileName(fileName);
        sndPlaySoundA(name.c_str(), SND_ASYNC | SND_LOOP);
    }

    void playMemoryLoop(const void* image, std::size_t) override {
        sndPlaySoundA(static_cast<LPCSTR>(image), SND_ASYNC | SND_MEMORY | SND_LOOP);
    }

    void stop() override { sndPlaySoundA(nullptr, SND_ASYNC); }

    bool getVolume(std::uint32_t& volume) override {
        DWORD value = 0;
        if (waveOutGetVolume(kFirstDevice, &value) != MMSYSERR_NOERROR)
            return false;
        volume = value;
        return true;
    }

    void setVolume(std::uint32_t volume) override { waveOutSetVolume(kFirstDevice, volume); }
};

} // namespace

std::unique_ptr<Sound> createPlatformSound() {
    return std::make_unique<WinmmSound>();
}
