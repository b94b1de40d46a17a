// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

#include <memory>

struct IMMDeviceEnumerator;

// winmm plays; the outputs' level and mute go through Core Audio's endpoints: `devices`, or the
// system's own when it is null. Tests hand in endpoints of their own.
std::unique_ptr<Sound> createWinmmSound(IMMDeviceEnumerator* devices);
