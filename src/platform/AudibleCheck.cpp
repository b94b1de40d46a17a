// SPDX-License-Identifier: MIT
#include "platform/AudibleCheck.h"

#include <algorithm>
#include <cmath>

AudibleCheck::AudibleCheck(std::uint32_t rate, std::uint32_t channels)
    : m_rate(std::max<std::uint32_t>(rate, 1)), m_channels(std::max<std::uint32_t>(channels, 1)) {}

void AudibleCheck::feed(const float* samples, std::size_t frames) {
    m_frames += frames;
    if (m_audible)
        return;
    // NaN and infinity never reach the speaker: backends play them as silence.
    m_audible = std::any_of(samples, samples + frames * m_channels,
                            [](float v) { return std::isfinite(v) && std::fabs(v) > Audible; });
}

std::uint64_t AudibleCheck::wanted() const {
    const std::uint64_t within = framesWithin(AudibleWithinSeconds);
    return m_audible || m_frames >= within ? 0 : within - m_frames;
}

void AudibleCheck::lasts(std::uint64_t frames) {
    m_frames = std::max(m_frames, frames);
}

std::string AudibleCheck::verdict() const {
    if (m_frames == 0)
        return "it holds no audio data";
    if (m_frames < framesWithin(ShortestSeconds))
        return "it lasts " + std::to_string(m_frames * 1000 / m_rate) +
               " ms, too short to be heard";
    if (!m_audible)
        return "it is silent (nothing above -60 dBFS in its first 10 s)";
    return {};
}

std::uint64_t AudibleCheck::framesWithin(double seconds) const {
    return static_cast<std::uint64_t>(std::ceil(seconds * m_rate));
}
