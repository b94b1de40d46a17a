// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// UTF-8, which the backends are handed, to and from Windows' UTF-16.
std::wstring toWide(const std::string& utf8);
std::string toUtf8(const wchar_t* wide);
