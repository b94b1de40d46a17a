// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The output's volume per channel: 1.0 is the output's full (nominal) level, 0.0 silence.
// An output turned up past its nominal level reads above 1.0, and is put back exactly so.
struct Volume {
    double left = 0.0;
    double right = 0.0;

    // The loudest level a person can give an output: PulseAudio's mixers stop at
    // PA_VOLUME_UI_MAX (+11 dB, 99957 against PA_VOLUME_NORM's 65536), Windows' at 1.0.
    static constexpr double LoudestSettable = 99957.0 / 65536.0;

    static Volume both(double level) { return {level, level}; }
    bool operator==(const Volume& other) const {
        return left == other.left && right == other.right;
    }
};

// The alarm's volume as the slider shows it, 0 to 255: position v is v/255 of the output's
// full level on both channels.
class VolumeLevel {
public:
    static constexpr int Max = 255;
    static constexpr int Default = 128;

    // A position out of range is taken as the nearest end.
    constexpr explicit VolumeLevel(int position = Default)
        : m_position(std::clamp(position, 0, Max)) {}

    constexpr int position() const { return m_position; }
    Volume volume() const { return Volume::both(static_cast<double>(m_position) / Max); }

    // The slider once took the output's volume as one 32-bit word (right channel in the high
    // half) divided by 0x01010101, so the right channel decides; a first start still reads it
    // that way.
    static VolumeLevel of(const Volume& volume) {
        const auto half = [](double level) {
            return static_cast<std::uint32_t>(std::clamp(std::lround(level * 0xFFFF), 0L, 0xFFFFL));
        };
        return VolumeLevel(
            static_cast<int>((half(volume.right) << 16 | half(volume.left)) / 0x01010101u));
    }

    constexpr bool operator==(const VolumeLevel& other) const {
        return m_position == other.m_position;
    }

private:
    int m_position;
};
