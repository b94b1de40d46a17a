// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Starts the program when the person logs in, for this user only, by the desktop's own means.
// Off until the person turns it on.
class LoginStart {
public:
    virtual ~LoginStart() = default;
    // An entry exists that starts this very program; one left by a copy that has moved since
    // does not count.
    virtual bool isOn() const = 0;
    // Each gives what went wrong, for the person, or an empty text. Turning on replaces any
    // entry of ours; turning off removes ours and nothing else.
    virtual QString turnOn() = 0;
    virtual QString turnOff() = 0;
};

// What the entry starts the program with: the window comes up minimised.
constexpr char LoginStartArgument[] = "--autostart";

// Puts `bytes` in place of the file at `path` whole, or throws a std::exception whose what() is
// the reason for the person (UTF-8). The program gives the atomic write it keeps its own files
// with; a system whose entry is no file does not call it.
using WholeFileWriter = std::function<void(const QString& path, const QByteArray& bytes)>;

// The platform's login start for the running program, chosen by CMake.
std::unique_ptr<LoginStart> createLoginStart(WholeFileWriter write);
