// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

#include <pulse/channelmap.h>
#include <pulse/volume.h>

// The alarm's left and right levels against a sink's per-channel volumes, 1.0 being
// PA_VOLUME_NORM on both sides, levels above it included. Channels that are neither left nor
// right (mono, centre, LFE) follow the louder side.
pa_cvolume toSinkVolume(const Volume& volume, const pa_channel_map& map);
Volume fromSinkVolume(const pa_cvolume& volume, const pa_channel_map& map);
