// SPDX-License-Identifier: MIT
#include "platform/Sound.h"
#include "platform/linux/SoundModule.h"

#include <QTimer>

std::unique_ptr<Sound> createPlatformSound() {
    auto sound = std::make_unique<ModuleSound>(soundModuleCandidates());
    // Once the event loop runs, that is once the window is up: nothing in the sound system is
    // needed to show it.
    QTimer::singleShot(0, sound->loader());
    return sound;
}
