// SPDX-License-Identifier: MIT
#pragma once

#include "core/Errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The whole file as text. Files written here are UTF-8; a file that is not valid UTF-8 came
// from the Windows version and is read as code page 932. Byte-order marks (UTF-8, UTF-16LE,
// UTF-16BE) are honoured and dropped. Throws FileError "ファイル %s は開けません" when it cannot
// be read.
QString readTextFile(const QString& path);
// The file's bytes; throws FileError "ファイル %s は開けません".
QByteArray readFileBytes(const QString& path);
// Text behind a UTF-16 byte-order mark; nothing without one.
std::optional<QString> decodeUtf16(const QByteArray& bytes);
// Nothing when the bytes are not valid UTF-8. A UTF-8 byte-order mark is dropped.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// The text as UTF-8 that readTextFile gives back unchanged: the reader drops a leading byte-order
// mark, so a text that starts with U+FEFF gets one of its own in front.
QByteArray textFileBytes(const QString& text);

// "ファイル %s は開けません" and "%s に書き込めません", naming the file in full, as the error
// box shows them.
FileError cannotOpenError(const QString& path);
// A reason, when known, goes on a line of its own after the file's name.
FileError cannotWriteError(const QString& path, const QString& reason = QString());

// Replaces the file with `bytes` so that it is either the old file or the new one, never a mix,
// through a temporary file of its own. A read-only target is not replaced. Throws FileError "%s
// に書き込めません", leaving the old file intact.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// TYPE.ini: the text written with one CR LF after it (UTF-8), and read back line by line, the
// lines joined with CR LF; a line ends at LF or CR LF, other CRs are dropped, and Ctrl-Z at
// the start of a line ends the file.
QString readTypingText(const QString& path);
void writeTypingText(const QString& path, const QString& text);
