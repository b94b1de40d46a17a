// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "core/TextEncoding.h"

// TYPE.ini: the text written with one CR LF after it, and read back line by line, the lines
// joined with CR LF; a line ends at LF or CR LF, other CRs are dropped, and Ctrl-Z at the
// start of a line ends the file; what no keyboard types is then taken out. Any encoding
// readTextFile knows is read; it is written in the narrow code page, or in UTF-8 when the text
// does not fit in it. Both throw FileError.
QString readTypingText(const QString& path);
void writeTypingText(const QString& path, const QString& text,
                     NarrowCodePage codePage = systemNarrowCodePage());
