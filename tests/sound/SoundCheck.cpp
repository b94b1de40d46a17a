// SPDX-License-Identifier: MIT
#include "SoundCheck.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>

bool writeSine(const std::string& path, int format, int rate, int channels, double freq,
               long long frames, double amplitude, long long silentFrames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const long long block = 65536;
    std::vector<double> buffer(static_cast<std::size_t>(block * channels));
    bool ok = true;
    for (long long start = 0; start < frames && ok; start += block) {
        const long long n = std::min(block, frames - start);
        for (long long i = 0; i < n; ++i) {
            const long long t = start + i - silentFrames;
            const double v = t < 0 ? 0.0 : amplitude * std::sin(2 * M_PI * freq * double(t) / rate);
            for (int c = 0; c < channels; ++c)
                buffer[static_cast<std::size_t>(i * channels + c)] = v;
        }
        ok = sf_writef_double(file, buffer.data(), n) == n;
    }
    return sf_close(file) == 0 && ok;
}

std::vector<char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::vector<float> channelOf(const std::vector<float>& interleaved, int channels, int channel,
                             std::size_t first, std::size_t count) {
    const std::size_t total = interleaved.size() / static_cast<std::size_t>(channels);
    const std::size_t end = count == 0 ? total : std::min(total, first + count);
    std::vector<float> mono;
    for (std::size_t i = first; i < end; ++i)
        mono.push_back(interleaved[i * static_cast<std::size_t>(channels) + channel]);
    return mono;
}

double amplitudeAt(const std::vector<float>& mono, double freq, double rate) {
    const double perCycle = rate / freq;
    const auto n = static_cast<std::size_t>(std::floor(mono.size() / perCycle) * perCycle);
    if (n == 0)
        return 0;
    const double w = 2 * M_PI * freq / rate;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        re += mono[i] * std::cos(w * double(i));
        im += mono[i] * std::sin(w * double(i));
    }
    return 2 * std::hypot(re, im) / double(n);
}

std::size_t firstLoud(const std::vector<float>& mono, float threshold) {
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (std::fabs(mono[i]) > threshold)
            return i;
    }
    return std::string::npos;
}

float peak(const std::vector<float>& mono) {
    float p = 0;
    for (float v : mono)
        p = std::max(p, std::fabs(v));
    return p;
}

std::size_t longestQuiet(const std::vector<float>& mono, float threshold) {
    std::size_t run = 0, longest = 0;
    for (float v : mono) {
        run = std::fabs(v) < threshold ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

double worstSineBreak(const std::vector<float>& mono, double freq, double rate) {
    const double k = 2 * std::cos(2 * M_PI * freq / rate);
    double worst = 0;
    for (std::size_t i = 2; i < mono.size(); ++i)
        worst = std::max(worst, std::fabs(mono[i] - k * mono[i - 1] + mono[i - 2]));
    return worst;
}
