// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether a sound can wake anyone: one that is silent through its first 10 s (nothing above
// -60 dBFS) or shorter than 50 ms plays nothing, and the built-in alarm tone rings instead.
// It is fed the sound's decoded samples from its start, as they come, and then gives its
// verdict. Every backend judges by this one rule.
class AudibleCheck {
public:
    static constexpr double ShortestSeconds = 0.05;
    static constexpr double AudibleWithinSeconds = 10.0;
    static constexpr float Audible = 0.001f; // -60 dBFS

    AudibleCheck(std::uint32_t rate, std::uint32_t channels);

    // Takes the next `frames` interleaved frames, each in [-1, 1].
    void feed(const float* samples, std::size_t frames);
    // How many more frames are worth feeding: none once something has been heard, or once the
    // first 10 s have been fed.
    std::uint64_t wanted() const;
    // The sound lasts `frames` in all, though fewer were fed: for a reader that knows its
    // length without decoding to the end.
    void lasts(std::uint64_t frames);
    // For a sound whose samples cannot be read here: only its length is judged.
    void takeAsAudible() { m_audible = true; }

    // Why the sound plays nothing, for the log; empty when it can serve as an alarm.
    std::string verdict() const;

private:
    std::uint64_t framesWithin(double seconds) const;

    std::uint32_t m_rate;
    std::uint32_t m_channels;
    std::uint64_t m_frames = 0;
    bool m_audible = false;
};
