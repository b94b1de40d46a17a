#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Endless interleaved float audio for the playback stream: a decoded sound that
// wraps to its start, or the built-in alarm tone. No libpulse in here.
class AudioSource {
public:
    AudioSource(int rate, int channels) : rate_(rate), channels_(channels) {}
    virtual ~AudioSource() = default;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Writes exactly `frames` frames; at the end of the sound it carries on
    // from the start in the same call, so the loop has no seam.
    virtual void fill(float* out, std::size_t frames) = 0;
    // True once this source plays the built-in tone instead of the sound asked for.
    virtual bool playsAlarmTone() const = 0;

private:
    int rate_;
    int channels_;
};

// Both never return null: a sound that cannot be decoded gives the alarm tone,
// after one line on standard error that names it and says why.
std::unique_ptr<AudioSource> openSoundFile(const std::string& fileName);
// Reads the image in place; it must outlive the source.
std::unique_ptr<AudioSource> openSoundImage(const void* image, std::size_t size);

// The built-in tone: beeps alternating between these pitches, then a pause.
constexpr double kAlarmToneHigh = 1000.0;
constexpr double kAlarmToneLow = 800.0;
std::unique_ptr<AudioSource> makeAlarmTone(int rate, int channels);
