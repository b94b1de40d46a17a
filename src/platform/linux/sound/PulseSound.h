// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"
#include "platform/linux/sound/AudioSource.h"

#include <memory>

// The libpulse and libsndfile backend. The program reaches it through the sound module
// (SoundModule.h), loaded once its window shows; tests and benchmarks link it directly.
// Files are opened with `opener` (openSoundFile when empty), on a thread of their own.
std::unique_ptr<Sound> createPulseSound(SoundFileOpener opener = {});
