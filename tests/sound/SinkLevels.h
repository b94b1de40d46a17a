// SPDX-License-Identifier: MIT
#pragma once

#include <pulse/volume.h>

#include <cstdint>

// Where a level of the slider (0..255) once landed on the sink: its 16-bit level v * 0x0101,
// scaled with rounding.
inline pa_volume_t sliderSinkVolume(unsigned v) {
    const std::uint64_t level = v * 0x0101u;
    return pa_volume_t((level * PA_VOLUME_NORM + 0x7FFF) / 0xFFFF);
}
