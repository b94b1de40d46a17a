// SPDX-License-Identifier: MIT
#include "platform/InstanceChannel.h"

#include "platform/windows/WinApi.h"

#include <algorithm>
#include <string>

namespace {

struct Search {
    DWORD process;
    HWND window;
};

BOOL CALLBACK findFrontWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Windows come front to back: the first visible, unowned one is the copy's front-most.
    if (owner != search->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER))
        return TRUE;
    search->window = window;
    return FALSE;
}

std::wstring fileNameOf(const wchar_t* path, DWORD length) {
    std::wstring name(path, length);
    return name.substr(name.find_last_of(L"\\/") + 1);
}

// The file name of a process's program, empty when it cannot be told.
std::wstring programOf(DWORD process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle)
        return {};
    wchar_t path[MAX_PATH * 4];
    DWORD size = sizeof path / sizeof path[0];
    std::wstring name;
    if (QueryFullProcessImageNameW(handle, 0, path, &size))
        name = fileNameOf(path, size);
    CloseHandle(handle);
    return name;
}

// No listener: the later start finds the running copy's window itself, by the process id the
// lock file holds.
class WinInstanceChannel final : public InstanceChannel {
public:
    bool listen(std::function<void()>) override { return true; }

    Call callForward(std::int64_t pid) override {
        if (pid <= 0)
            return Call::NotRunning;
        const auto process = static_cast<DWORD>(pid);
        // A process id is soon given again: only a process of this same program is the copy.
        wchar_t self[MAX_PATH * 4];
        const DWORD length = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
        const std::wstring own = fileNameOf(self, length);
        const std::wstring other = programOf(process);
        if (other.empty() ||
            CompareStringOrdinal(other.c_str(), -1, own.c_str(), -1, TRUE) != CSTR_EQUAL)
            return Call::NotRunning;
        // This copy was just started by the person, so it holds the foreground it may give.
        AllowSetForegroundWindow(process);
        const HWND window = frontWindowOf(process);
        if (!window)
            return Call::NotAnswering;
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return Call::Answered;
    }

private:
    // A copy started a moment before (a double-click) has its lock before its window: it is
    // given a few seconds to show one, for as long as it lives.
    static HWND frontWindowOf(DWORD process) {
        HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, process);
        Search search{process, nullptr};
        for (int waited = 0;; waited += WindowPollMs) {
            EnumWindows(&findFrontWindow, reinterpret_cast<LPARAM>(&search));
            if (search.window || !handle || waited >= WindowPatienceMs ||
                WaitForSingleObject(handle, WindowPollMs) != WAIT_TIMEOUT)
                break;
        }
        if (handle)
            CloseHandle(handle);
        return search.window;
    }

    static constexpr int WindowPatienceMs = 5000;
    static constexpr int WindowPollMs = 100;
};

} // namespace

std::unique_ptr<InstanceChannel> createInstanceChannel(const QString&) {
    return std::make_unique<WinInstanceChannel>();
}

// QLockFile names the computer by %COMPUTERNAME% here, not by the DNS name that
// QSysInfo::machineHostName() gives: the two may differ in case and in length.
bool isThisComputer(const QString& host) {
    wchar_t name[256];
    const DWORD length =
        GetEnvironmentVariableW(L"COMPUTERNAME", name, sizeof name / sizeof name[0]);
    if (length == 0 || length >= sizeof name / sizeof name[0])
        return false;
    const std::wstring other = host.toStdWString();
    return CompareStringOrdinal(other.c_str(), -1, name, -1, TRUE) == CSTR_EQUAL;
}

bool keptOpen(const QString& path) {
    std::wstring name = path.toStdWString();
    std::replace(name.begin(), name.end(), L'/', L'\\');
    // QLockFile's holder shares its lock for reading alone: asking to delete the file is
    // refused for as long as the holder lives, and a crash closes the file with the process.
    const HANDLE file =
        CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}
