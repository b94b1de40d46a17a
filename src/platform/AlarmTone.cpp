// SPDX-License-Identifier: MIT
#include "platform/AlarmTone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr double Pi = 3.14159265358979323846;

} // namespace

std::vector<float> alarmTonePeriod(int rate) {
    std::vector<float> period(static_cast<std::size_t>(rate));
    const double beep = 0.13 * rate;
    const double step = 0.15 * rate;
    const double fade = 0.005 * rate;
    for (int n = 0; n < rate; ++n) {
        const int index = static_cast<int>(n / step);
        const double t = n - index * step;
        if (index >= 4 || t >= beep)
            continue;
        const double freq = index % 2 == 0 ? AlarmToneHigh : AlarmToneLow;
        const double edge = std::min(t, beep - t);
        const double envelope = edge < fade ? 0.5 - 0.5 * std::cos(Pi * edge / fade) : 1.0;
        const double w = 2 * Pi * freq * t / rate;
        // A third harmonic makes it cut through, where the rate can carry it.
        double v = 0.5 * std::sin(w);
        if (3 * freq < rate / 2.0)
            v += 0.15 * std::sin(3 * w);
        period[static_cast<std::size_t>(n)] = static_cast<float>(envelope * v);
    }
    return period;
}

namespace {

void put(std::vector<char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put(std::vector<char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

std::vector<char> alarmToneWav() {
    const std::vector<float> period = alarmTonePeriod(AlarmToneRate);
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(period.size() * 2);
    std::vector<char> wav;
    wav.reserve(44 + dataBytes);
    put(wav, "RIFF");
    put(wav, 36 + dataBytes, 4);
    put(wav, "WAVE");
    put(wav, "fmt ");
    put(wav, 16, 4);
    put(wav, 1, 2); // PCM
    put(wav, 1, 2); // mono
    put(wav, AlarmToneRate, 4);
    put(wav, AlarmToneRate * 2, 4); // bytes a second
    put(wav, 2, 2);                 // bytes a frame
    put(wav, 16, 2);                // bits a sample
    put(wav, "data");
    put(wav, dataBytes, 4);
    for (const float v : period) {
        const long sample = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0);
        put(wav, static_cast<std::uint32_t>(static_cast<std::int16_t>(sample)), 2);
    }
    return wav;
}
