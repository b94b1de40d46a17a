// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The whole file as text. A file that is not valid UTF-8 is read as code page 932, the narrow
// code page of a Japanese Windows. Byte-order marks (UTF-8, UTF-16LE,
// UTF-16BE) are honoured and dropped. Throws FileError "ファイル %s は開けません" when it cannot
// be read.
QString readTextFile(const QString& path);
// The file's bytes; throws FileError "ファイル %s は開けません".
QByteArray readFileBytes(const QString& path);
// Text behind a UTF-16 byte-order mark; nothing without one.
std::optional<QString> decodeUtf16(const QByteArray& bytes);
// Text behind a UTF-16 byte-order mark, as a file of lines: a mark that starts a line (files
// joined end to end, each with its own mark) is no part of its text, and sets the byte order
// from there on. Nothing without a mark at the start.
std::optional<QString> decodeUtf16Lines(const QByteArray& bytes);
// How many bytes of UTF-8 byte-order marks start the line.
qsizetype utf8MarksAtStart(QByteArrayView line);
// Nothing when the bytes are not valid UTF-8. A UTF-8 byte-order mark is dropped.
std::optional<QString> decodeUtf8(const QByteArray& bytes);

// The text as UTF-8 that readTextFile gives back unchanged: the reader drops a leading byte-order
// mark, so a text that starts with U+FEFF gets one of its own in front.
QByteArray textFileBytes(const QString& text);

// The encodings Orvane writes its files in: the system's narrow code page when that is 932 (a
// Japanese Windows, where older programs read the same files), else UTF-8.
enum class NarrowCodePage { Utf8, CodePage932 };
NarrowCodePage systemNarrowCodePage();
// The text in that encoding; nothing when a character has no place in it. UTF-8 always fits.
std::optional<QByteArray> encodeNarrow(const QString& text, NarrowCodePage codePage);
