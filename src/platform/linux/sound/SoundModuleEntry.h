// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

// What the program and its sound module agree on: the entry's name and a number that changes
// with Sound.h, so that a module from another build is refused instead of called wrongly.
inline constexpr const char* SoundModuleEntryName = "orvane_sound_module_create";
inline constexpr int SoundModuleAbi = 3;
// Returns a new backend, or null when `abi` is not the module's own.
using SoundModuleEntry = Sound* (*)(int abi);
