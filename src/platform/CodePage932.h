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
// The text in code page 932; nothing when a character has no place in it (an emoji, say).
std::optional<QByteArray> encodeCodePage932(const QString& text);
// Whether the system's narrow code page, the one programs of the older kind keep their files in,
// is 932 (a Japanese Windows). Never on Linux, whose narrow code page is UTF-8.
bool narrowCodePageIs932();
