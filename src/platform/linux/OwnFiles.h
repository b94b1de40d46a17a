// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// Files of Orvane's own that the program runs or loads: where it finds them, and whether they
// may be trusted. Plain C++, for the sound module's loader as for the Qt side.

// Where a file of Orvane's own is: beside the executable (a build tree, or a folder the
// program was copied to with it), then in Orvane's library folder of the installed layout.
std::vector<std::string> ownFileCandidates(const std::string& fileName);
// The same for the helper that sets the wake-up alarm (WakeHelper.cpp).
std::vector<std::string> wakeHelperCandidates();

std::string folderOf(const std::string& path);
// Whoever may replace such a file or its folder could run code as the person: true when others
// may write the file, the folder of its path, or the folder of the file a link leads to. A
// path that cannot be resolved counts as changeable; `problem` then says why.
bool othersMayChange(const std::string& path, std::string& problem);
