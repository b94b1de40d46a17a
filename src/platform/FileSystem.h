#pragma once

#include <string>

// What each system needs for a replaced file to survive a crash or a power cut.
// Paths are UTF-8. Plain C++, so each backend builds on its own.
namespace durable {

// The file's data has reached the disk.
bool syncFile(const std::string& path);
// `from` takes the place of `to` in one step: a reader sees the old file or the new, never
// a mix. The old file is replaced.
bool replaceFile(const std::string& from, const std::string& to);
// The rename itself has reached the disk (POSIX keeps names in the folder's own data).
void syncFolderOf(const std::string& path);

} // namespace durable
