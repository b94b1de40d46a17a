// SPDX-License-Identifier: MIT
#include "platform/Sound.h"
#include "platform/linux/ModuleSound.h"

std::unique_ptr<Sound> createPlatformSound() {
    // Loaded once the window has been painted (prepare()), or at the first call that needs it.
    return std::make_unique<ModuleSound>(soundModuleCandidates());
}
