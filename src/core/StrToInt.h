// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

// Text-to-integer conversion shared by time entries, the countdown and the settings.
// Accepts leading spaces, then [+-]digits or a hexadecimal form ($, x, X, 0x, 0X and hex
// digits, unsigned, eight digits from 80000000 up read as negative); nothing may follow.
std::optional<int> TryStrToInt(const QString& text);
