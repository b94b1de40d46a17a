// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

// Errors our own helpers raise; the message (UTF-8) is what the error box shows.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
