// SPDX-License-Identifier: MIT
#include "platform/linux/OwnFiles.h"

#include <grp.h>
#include <pwd.h>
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

// The reentrant lookups: the sound module is checked on a worker thread.
std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string groupName(gid_t gid) {
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->gr_name;
    return std::to_string(gid);
}

// Who besides root and the user running Orvane may change `path`; empty when nobody may.
std::string whoElseMayChange(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    // Root may change anything anyway; another owner could open it up at will.
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return path + " belongs to user " + userName(st.st_uid) +
               ", neither root nor the user running Orvane";
    if (st.st_mode & S_IWOTH)
        return path + " may be changed by anyone";
    if (st.st_mode & S_IWGRP)
        return path + " may be changed by its group " + groupName(st.st_gid);
    return {};
}

} // namespace

bool safeFromOthers(const std::string& path, std::string& problem) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) {
        problem = path + ": " + std::strerror(errno);
        return false;
    }
    // Replacing the file needs its folder; through a link, the folder it leads to.
    for (const std::string& changeable : {path, folderOf(path), folderOf(real)}) {
        problem = whoElseMayChange(changeable);
        if (!problem.empty())
            return false;
    }
    return true;
}
