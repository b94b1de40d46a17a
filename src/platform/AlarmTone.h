// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

// The built-in alarm tone, rung whenever the chosen sound cannot be: one second of beeps
// alternating between two pitches, then quiet, looped. Every backend rings this same tone.
constexpr double AlarmToneHigh = 1000.0;
constexpr double AlarmToneLow = 800.0;
constexpr int AlarmToneRate = 44100;

// One period of the tone at `rate`, one channel, within [-1, 1].
std::vector<float> alarmTonePeriod(int rate);
// The same as a WAV file image at AlarmToneRate (16-bit PCM, mono), for players that take
// nothing else.
std::vector<char> alarmToneWav();
