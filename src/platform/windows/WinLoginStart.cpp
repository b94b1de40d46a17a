// SPDX-License-Identifier: MIT
#include "platform/LoginStart.h"

#include <string>

#include "platform/windows/WinApi.h"

namespace {

// Where Explorer looks at each login of this user alone; no administrator is asked.
const wchar_t* const RunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const ValueName = L"Orvane";
const wchar_t* const ShownKey =
    L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager's Startup tab keeps a value switched off: the first byte odd. No value
// there is on.
const wchar_t* const ApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

std::wstring thisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The file's one long, full name, or nothing when there is no such file: two names of one file
// (a short 8.3 name, a relative one) compare equal, and a program moved away matches nothing.
std::wstring longName(const std::wstring& path) {
    if (path.empty())
        return {};
    std::wstring full(GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty() || !GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr))
        return {};
    full.resize(wcslen(full.c_str()));
    std::wstring name(GetLongPathNameW(full.c_str(), nullptr, 0), L'\0');
    if (name.empty() || !GetLongPathNameW(full.c_str(), name.data(), DWORD(name.size())))
        return {};
    name.resize(wcslen(name.c_str()));
    return name;
}

bool sameFile(const std::wstring& a, const std::wstring& b) {
    const std::wstring x = longName(a);
    return !x.empty() &&
           CompareStringOrdinal(x.c_str(), -1, longName(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The program a command line starts: its first word, in quotes or up to the first space.
std::wstring programOf(const std::wstring& command) {
    const size_t start = command.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return {};
    if (command[start] == L'"') {
        const size_t end = command.find(L'"', start + 1);
        return end == std::wstring::npos ? std::wstring()
                                         : command.substr(start + 1, end - start - 1);
    }
    return command.substr(start, command.find_first_of(L" \t", start) - start);
}

QString systemMessage(LONG code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    if (message.empty())
        message = L"Windows error " + std::to_wstring(code);
    return QString::fromStdWString(message);
}

bool switchedOff() {
    BYTE state[64] = {}; // 12 bytes: the state, then when it was switched off
    DWORD bytes = sizeof state;
    return RegGetValueW(HKEY_CURRENT_USER, ApprovedKey, ValueName, RRF_RT_REG_BINARY, nullptr,
                        state, &bytes) == ERROR_SUCCESS &&
           bytes > 0 && (state[0] & 1);
}

// Nothing there is as good as a value removed.
LONG removeValue(const wchar_t* subKey) {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_SET_VALUE, &key);
    if (result == ERROR_SUCCESS) {
        result = RegDeleteValueW(key, ValueName);
        RegCloseKey(key);
    }
    return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

QString failure(const char* format, LONG code) {
    return QString::fromUtf8(format).arg(QString::fromStdWString(ShownKey), systemMessage(code));
}

class WinLoginStart : public LoginStart {
public:
    bool isOn() const override {
        DWORD bytes = 0;
        // A REG_EXPAND_SZ comes expanded, as Explorer runs it.
        if (RegGetValueW(HKEY_CURRENT_USER, RunKey, ValueName, RRF_RT_REG_SZ, nullptr, nullptr,
                         &bytes) != ERROR_SUCCESS)
            return false;
        std::wstring command(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = DWORD(command.size() * sizeof(wchar_t));
        if (RegGetValueW(HKEY_CURRENT_USER, RunKey, ValueName, RRF_RT_REG_SZ, nullptr,
                         command.data(), &bytes) != ERROR_SUCCESS)
            return false;
        command.resize(wcslen(command.c_str()));
        return sameFile(thisProgram(), programOf(command)) && !switchedOff();
    }

    QString turnOn() override {
        const std::wstring command =
            L"\"" + thisProgram() + L"\" " + QString::fromUtf8(LoginStartArgument).toStdWString();
        HKEY key = nullptr;
        LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, RunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                      nullptr, &key, nullptr);
        if (result == ERROR_SUCCESS) {
            result = RegSetValueExW(key, ValueName, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(command.c_str()),
                                    DWORD((command.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
        // Ticked again after Task Manager switched it off: on again.
        if (result == ERROR_SUCCESS)
            result = removeValue(ApprovedKey);
        return result == ERROR_SUCCESS ? QString() : failure("%1 に書き込めません\n%2", result);
    }

    QString turnOff() override {
        const LONG result = removeValue(RunKey);
        if (result != ERROR_SUCCESS)
            return failure("%1 の Orvane を削除できません\n%2", result);
        // Task Manager's mark of it goes with it; left behind it would be a mark for nothing.
        removeValue(ApprovedKey);
        return {};
    }
};

} // namespace

std::unique_ptr<LoginStart> createLoginStart(WholeFileWriter) {
    return std::make_unique<WinLoginStart>();
}
