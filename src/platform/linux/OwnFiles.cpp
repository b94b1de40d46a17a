// SPDX-License-Identifier: MIT
#include "platform/linux/OwnFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

std::vector<std::string> ownFileCandidates(const std::string& fileName) {
    // The executable's own path, links resolved; never the working folder or the search path.
    char exe[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return {};
    const std::string folder = folderOf(std::string(exe, static_cast<std::size_t>(length)));
    return {folder + "/" + fileName, folder + "/" ORVANE_OWN_FILES_FROM_BIN "/" + fileName};
}

std::vector<std::string> wakeHelperCandidates() {
    return ownFileCandidates(ORVANE_WAKE_HELPER_FILE);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

namespace {

bool anyoneMayWrite(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0;
}

} // namespace

bool othersMayChange(const std::string& path, std::string& problem) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) {
        problem = path + ": " + std::strerror(errno);
        return true;
    }
    if (anyoneMayWrite(path) || anyoneMayWrite(folderOf(path)) || anyoneMayWrite(folderOf(real))) {
        problem = path + " may be changed by anyone";
        return true;
    }
    return false;
}
