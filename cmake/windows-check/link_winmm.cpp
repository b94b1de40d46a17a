// SPDX-License-Identifier: MIT
// Links the winmm sound backend into a Windows program, so that every call it makes into
// winmm, ole32 and kernel32 must resolve. It is built, not run.
#include "platform/Sound.h"

#include <vector>

int main() {
    const std::unique_ptr<Sound> sound = createPlatformSound();
    sound->setListener([](const SoundReport&) {});
    if (sound->probe() != SoundState::Ready)
        return 1;
    if (const std::optional<Volume> volume = sound->volume())
        sound->setVolume(*volume);
    sound->setMuted(sound->muted().value_or(false));
    sound->playFileLoop("C:\\Windows\\Media\\Alarm01.wav");
    sound->playMemoryLoop(std::vector<char>{'R', 'I', 'F', 'F'});
    sound->stop();
    return 0;
}
