#pragma once

#include <pulse/channelmap.h>
#include <pulse/volume.h>

#include <cstdint>

// The alarm's volume word (left in the low 16 bits, right in the high 16 bits,
// each 0..0xFFFF) against a sink's per-channel volumes, linear up to PA_VOLUME_NORM.
// Channels that are neither left nor right (mono, centre, LFE) follow the louder side.
pa_cvolume toSinkVolume(std::uint32_t volume, const pa_channel_map& map);
// A sink turned up past 100 % reads as full.
std::uint32_t fromSinkVolume(const pa_cvolume& volume, const pa_channel_map& map);
