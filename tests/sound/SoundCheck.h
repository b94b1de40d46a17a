// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Making test sounds and measuring what came out.

// Writes `frames` frames of a sine at `amplitude` into a file libsndfile makes
// (format as in SF_INFO, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16). Every channel
// carries the same sine, which begins after `silentFrames` frames of silence.
bool writeSine(const std::string& path, int format, int rate, int channels, double freq,
               long long frames, double amplitude = 0.5, long long silentFrames = 0);
std::vector<char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<char>& bytes);

// One channel out of interleaved frames, from frame `first` for `count` frames (to the end when 0).
std::vector<float> channelOf(const std::vector<float>& interleaved, int channels, int channel,
                             std::size_t first = 0, std::size_t count = 0);
// Peak amplitude of the `freq` component (Goertzel over whole cycles of the window).
double amplitudeAt(const std::vector<float>& mono, double freq, double rate);
// Index of the first sample louder than `threshold`, or npos.
std::size_t firstLoud(const std::vector<float>& mono, float threshold = 0.01f);
float peak(const std::vector<float>& mono);
// Length of the longest run of samples quieter than `threshold`.
std::size_t longestQuiet(const std::vector<float>& mono, float threshold = 0.01f);
// Largest error of each sample against the one a pure sine of `freq` predicts from
// the two before it: near zero for a clean sine, large at a gap, click or jump.
double worstSineBreak(const std::vector<float>& mono, double freq, double rate);
