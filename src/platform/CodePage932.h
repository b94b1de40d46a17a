// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Shift-JIS as Windows writes it (code page 932); nothing when `bytes` is not valid in it.
// Linux asks ICU through Qt; a Qt built without ICU (the Windows build) has no such codec, so
// Windows asks the system.
std::optional<QString> decodeCodePage932(const QByteArray& bytes);
// The same, with U+FFFD for what is not valid: for a file that must be read whatever it holds.
QString decodeCodePage932Lossy(const QByteArray& bytes);
