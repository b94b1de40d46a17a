// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WakeTimer.h"

#include <string>
#include <vector>

// The Linux wake timer: KDE's power management where it runs, else orvane-wake-helper, the
// first of `helperCandidates` that exists and that nobody else may change. createWakeTimer()
// looks for the helper where the program keeps its own files; tests name their build's.
std::unique_ptr<WakeTimer> createLinuxWakeTimer(std::vector<std::string> helperCandidates);
