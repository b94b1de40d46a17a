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
// Whoever may replace such a file or its folder could run code as the person. True when the
// file, the folder of its path and the folder of the file a link leads to each belong to root
// or to the user running Orvane, and neither their group nor anyone else may write them. Else
// false, and `problem` says which and why, as for a path that cannot be resolved.
bool safeFromOthers(const std::string& path, std::string& problem);
