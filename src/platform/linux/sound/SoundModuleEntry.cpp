// SPDX-License-Identifier: MIT
// The one symbol the sound module shows the program.
#include "platform/linux/sound/SoundModuleEntry.h"
#include "platform/linux/sound/PulseSound.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) Sound* orvane_sound_module_create(int abi) {
    if (abi != SoundModuleAbi)
        return nullptr;
    return createPulseSound().release();
}

static_assert(std::is_same_v<decltype(&orvane_sound_module_create), SoundModuleEntry>);
