// SPDX-License-Identifier: MIT
#include "alarm/TypingTextFile.h"

#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "core/TypingTextLines.h"

QString readTypingText(const QString& path) {
    const QString content = withoutUntypeable(readTextFile(path));
    const qsizetype size = content.size();
    qsizetype pos = 0;
    const auto atEnd = [&] { return pos >= size || content[pos] == QChar(26); };

    QString text;
    while (!atEnd()) {
        const qsizetype lineFeed = content.indexOf(u'\n', pos);
        const qsizetype end = lineFeed < 0 ? size : lineFeed;
        // A CR before the LF belongs to the line break; any other CR is dropped.
        text += content.mid(pos, end - pos).remove(u'\r');
        pos = end + 1;
        if (!atEnd())
            text += QStringLiteral("\r\n");
    }
    return text;
}

void writeTypingText(const QString& path, const QString& text) {
    writeFileAtomically(path, textFileBytes(text + QStringLiteral("\r\n")));
}
