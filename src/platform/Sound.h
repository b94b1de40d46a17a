#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The sound card as the alarm sees it: looping playback and the output volume.
// Every call returns at once; playback runs on its own until stop() or the next play.
class Sound {
public:
    virtual ~Sound() = default;

    // Loops the named file (UTF-8 path). A file that cannot be played loops a
    // built-in alarm tone instead, so an alarm is never silent.
    virtual void playFileLoop(const std::string& fileName) = 0;
    // Loops a whole WAV file image; the caller keeps it alive until stop() or the next play.
    virtual void playMemoryLoop(const void* image, std::size_t size) = 0;
    // Ends playback and plays nothing else; does nothing when nothing plays.
    virtual void stop() = 0;

    // Output volume: left channel in the low 16 bits, right in the high 16 bits.
    // Returns false, leaving `volume` alone, when the device reports none.
    virtual bool getVolume(std::uint32_t& volume) = 0;
    virtual void setVolume(std::uint32_t volume) = 0;
};

// The platform's backend, chosen by CMake.
std::unique_ptr<Sound> createPlatformSound();
