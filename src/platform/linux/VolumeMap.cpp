#include "VolumeMap.h"

#include <algorithm>

namespace {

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

// Rounded both ways so that every 16-bit level survives a trip through the sink.
pa_volume_t toPulse(std::uint32_t level) {
    return static_cast<pa_volume_t>((std::uint64_t{level} * PA_VOLUME_NORM + 0x7FFF) / 0xFFFF);
}

std::uint32_t fromPulse(pa_volume_t volume) {
    const std::uint64_t level =
        (std::uint64_t{volume} * 0xFFFF + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(level, 0xFFFF));
}

} // namespace

pa_cvolume toSinkVolume(std::uint32_t volume, const pa_channel_map& map) {
    const pa_volume_t left = toPulse(volume & 0xFFFF);
    const pa_volume_t right = toPulse(volume >> 16);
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

std::uint32_t fromSinkVolume(const pa_cvolume& volume, const pa_channel_map& map) {
    pa_volume_t left = PA_VOLUME_MUTED, right = PA_VOLUME_MUTED, any = PA_VOLUME_MUTED;
    bool hasLeft = false, hasRight = false;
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
    if (!hasLeft)
        left = any;
    if (!hasRight)
        right = any;
    return fromPulse(left) | fromPulse(right) << 16;
}
