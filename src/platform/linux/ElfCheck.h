// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// Whether the shared object at `path` holds every range its program headers name, so that
// loading it cannot die of SIGBUS on a file cut short. False, with `problem` set, when it does
// not or cannot be opened; what is no ELF file of this machine's byte order passes.
bool wholeElfFile(const std::string& path, std::string& problem);
