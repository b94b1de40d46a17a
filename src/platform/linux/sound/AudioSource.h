// SPDX-License-Identifier: MIT
#pragma once

#include "platform/AlarmTone.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Endless interleaved float audio for the playback stream: a decoded sound that
// wraps to its start, or the built-in alarm tone. No libpulse in here.
class AudioSource {
public:
    AudioSource(int rate, int channels) : m_rate(rate), m_channels(channels) {}
    virtual ~AudioSource() = default;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Writes exactly `frames` frames; at the end of the sound it carries on
    // from the start in the same call, so the loop has no seam.
    virtual void fill(float* out, std::size_t frames) = 0;
    // True once this source plays the built-in tone instead of the sound asked for.
    virtual bool playsAlarmTone() const = 0;

private:
    int m_rate;
    int m_channels;
};

// One line for the log, naming the sound and saying why it gave way to the alarm tone. It may
// come later from fill(), on the playback thread.
using Complaint = std::function<void(const std::string& line)>;

// Both never return null: a sound that cannot be decoded gives the alarm tone, after one
// complaint.
std::unique_ptr<AudioSource> openSoundFile(const std::string& fileName, Complaint complain);
// The source keeps the image for as long as it lives.
std::unique_ptr<AudioSource> openSoundImage(std::vector<char> image, Complaint complain);

// The built-in tone (platform/AlarmTone.h) as a source.
std::unique_ptr<AudioSource> makeAlarmTone(int rate = AlarmToneRate, int channels = 2);

// Opens a sound file for playing: openSoundFile, or a stand-in where a test needs one.
using SoundFileOpener =
    std::function<std::unique_ptr<AudioSource>(const std::string& fileName, Complaint complain)>;
