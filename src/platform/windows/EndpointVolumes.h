// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Volume.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct IMMDeviceEnumerator;

// The outputs' level and mute through Core Audio, by each endpoint's lasting id (UTF-8): since
// Windows Vista, winmm's waveOutSetVolume sets only the program's own slider in the mixer, under
// the endpoint's level, so an alarm at a quiet or muted system would stay so.
// Levels are the endpoint's volume scalars: what Windows' own volume slider shows, 0 to 1.
// Calls come from one thread, the one that made this object; changes of the outputs are told
// on a thread of the system's.
class EndpointVolumes {
public:
    // What the outputs now are: `hasOutput` false when there is no output to play on at all.
    using Changed = std::function<void(bool hasOutput, const std::string& detail)>;
    // Why a call failed, for the log.
    using Complain = std::function<void(const std::string& detail)>;

    // `devices`: the endpoints to work on, or nothing for the system's own, found at first use.
    EndpointVolumes(IMMDeviceEnumerator* devices, Complain complain, Changed changed);
    ~EndpointVolumes();
    EndpointVolumes(const EndpointVolumes&) = delete;
    EndpointVolumes& operator=(const EndpointVolumes&) = delete;

    // False when Core Audio cannot be had at all (no audio service, say).
    bool available();
    // The endpoint winmm's wave mapper plays on: the default one for the console role. Empty
    // when there is none.
    std::string defaultOutput();

    // An empty id stands for defaultOutput(); an output that is gone is neither read nor set.
    std::optional<Volume> volume(const std::string& id);
    std::optional<bool> muted(const std::string& id);
    // False when the endpoint refused or is gone, and the complaint says which.
    bool setVolume(const Volume& volume, const std::string& id);
    bool setMuted(bool muted, const std::string& id);
    // The program's own session on the output at full level and unmuted, so that the endpoint's
    // level alone decides what is heard. False when the session cannot be reached or refused.
    bool openSession(const std::string& id);

    struct Devices;

private:
    std::unique_ptr<Devices> m_devices;
};
