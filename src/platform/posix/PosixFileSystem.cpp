/*
 * Flushes files and folders with fsync and renames one file over another. For a replacement to
 * survive a power cut, the new file is synced first, then renamed, then its folder is synced,
 * since the rename is recorded there.
 */
#include "FileSystem.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

namespace durable {

bool syncFile(const std::string& path) {
    return syncPath(path, O_RDONLY);
}

bool replaceFile(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void syncFolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    // The slash stays in, so "/a" syncs "/" and not an empty path; a bare name syncs the current
    // folder.
    syncPath(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1),
             O_RDONLY | O_DIRECTORY);
}

} // namespace durable
