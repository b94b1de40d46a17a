// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <stdexcept>

// A file that could not be read or written; the message (UTF-8) is what the error box shows.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "ファイル %s は開けません" and "%s に書き込めません", naming the file in full, as the error
// box shows them.
FileError cannotOpenError(const QString& path);
// A reason, when known, goes on a line of its own after the file's name.
FileError cannotWriteError(const QString& path, const QString& reason = QString());
