// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// TYPE.ini: the text written with one CR LF after it (UTF-8), and read back line by line, the
// lines joined with CR LF; a line ends at LF or CR LF, other CRs are dropped, and Ctrl-Z at
// the start of a line ends the file. Any encoding readTextFile knows is read. Both throw
// FileError.
QString readTypingText(const QString& path);
void writeTypingText(const QString& path, const QString& text);
