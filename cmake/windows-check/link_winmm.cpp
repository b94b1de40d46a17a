// SPDX-License-Identifier: MIT
// Links the winmm sound backend into a Windows program, so that every call it makes into
// winmm and kernel32 must resolve. It is built, not run.
#include "Sound.h"

#include <cstdint>

int main() {
    const std::unique_ptr<Sound> sound = createPlatformSound();
    std::uint32_t volume = 0;
    if (sound->getVolume(volume))
        sound->setVolume(volume);
    sound->playFileLoop("C:\\Windows\\Media\\Alarm01.wav");
    static const char image[] = "RIFF";
    sound->playMemoryLoop(image, sizeof image);
    sound->stop();
    return 0;
}
