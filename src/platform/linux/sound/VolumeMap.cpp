// SPDX-License-Identifier: MIT
#include "platform/linux/sound/VolumeMap.h"

#include <algorithm>
#include <cmath>

namespace {

// Sorts a channel position by which of the alarm's two levels drives it. Whatever the switch does
// not list, such as mono, the centres, LFE and the auxiliary channels, is Neither.
enum class Side { Left, Right, Neither };

Side sideOf(pa_channel_position_t position) {
    switch (position) {
    case PA_CHANNEL_POSITION_FRONT_LEFT:
    case PA_CHANNEL_POSITION_REAR_LEFT:
    case PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_LEFT:
    case PA_CHANNEL_POSITION_TOP_FRONT_LEFT:
    case PA_CHANNEL_POSITION_TOP_REAR_LEFT:
        return Side::Left;
    case PA_CHANNEL_POSITION_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_REAR_RIGHT:
    case PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER:
    case PA_CHANNEL_POSITION_SIDE_RIGHT:
    case PA_CHANNEL_POSITION_TOP_FRONT_RIGHT:
    case PA_CHANNEL_POSITION_TOP_REAR_RIGHT:
        return Side::Right;
    default:
        return Side::Neither;
    }
}

pa_volume_t toSinkLevel(double level) {
    // Written this way round so that NaN, too, is silence.
    if (!(level > 0.0))
        return PA_VOLUME_MUTED;
    // Capped before the multiplication: infinity or a huge level would not fit the integer that
    // llround() returns, nor pa_volume_t.
    if (level >= static_cast<double>(PA_VOLUME_MAX) / PA_VOLUME_NORM)
        return PA_VOLUME_MAX;
    // The nearest step: slider position v of 255 lands where the 16-bit level h = v * 0x0101
    // does, on (h * NORM + 0x7FFF) / 0xFFFF.
    return static_cast<pa_volume_t>(std::llround(level * PA_VOLUME_NORM));
}

double fromSinkLevel(pa_volume_t volume) {
    // Exact: the scale's unit is a power of two.
    return static_cast<double>(volume) / PA_VOLUME_NORM;
}

} // namespace

// Writes one value per channel of `map`, in the map's order. Left 0.5 and right 1.0 on front left,
// front right and LFE give 32768, 65536 and 65536, with PA_VOLUME_NORM at 65536.
pa_cvolume toSinkVolume(const Volume& volume, const pa_channel_map& map) {
    const pa_volume_t left = toSinkLevel(volume.left);
    const pa_volume_t right = toSinkLevel(volume.right);
    // Only the first `channels` values are filled in; the rest of the array stays uninitialised
    // and must not be read.
    pa_cvolume result;
    result.channels = map.channels;
    for (unsigned i = 0; i < map.channels; ++i) {
        switch (sideOf(map.map[i])) {
        case Side::Left:
            result.values[i] = left;
            break;
        case Side::Right:
            result.values[i] = right;
            break;
        case Side::Neither:
            result.values[i] = std::max(left, right);
            break;
        }
    }
    return result;
}

// Each side reads as its loudest channel, so front left at 16384 and rear left at 32768 give a
// left level of 0.5.
Volume fromSinkVolume(const pa_cvolume& volume, const pa_channel_map& map) {
    pa_volume_t left = PA_VOLUME_MUTED, right = PA_VOLUME_MUTED, any = PA_VOLUME_MUTED;
    bool hasLeft = false, hasRight = false;
    // The two counts come from separate structures; the smaller one keeps the loop inside the
    // filled part of both.
    const unsigned channels = std::min<unsigned>(volume.channels, map.channels);
    for (unsigned i = 0; i < channels; ++i) {
        const pa_volume_t v = volume.values[i];
        any = std::max(any, v);
        switch (sideOf(map.map[i])) {
        case Side::Left:
            left = hasLeft ? std::max(left, v) : v;
            hasLeft = true;
            break;
        case Side::Right:
            right = hasRight ? std::max(right, v) : v;
            hasRight = true;
            break;
        case Side::Neither:
            break;
        }
    }
    // A side without channels of its own takes the loudest of all: a mono sink at 32768 reads as
    // 0.5 on both sides, and one with no channels as 0.
    if (!hasLeft)
        left = any;
    if (!hasRight)
        right = any;
    return {fromSinkLevel(left), fromSinkLevel(right)};
}
