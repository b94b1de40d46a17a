// SPDX-License-Identifier: MIT
#include "alarm/TypingTextFile.h"

#include "core/AtomicFile.h"
#include "core/TextEncoding.h"
#include "core/TypingTextLines.h"
#include "log/Logging.h"

#include <QFileInfo>

QString readTypingText(const QString& path) {
    const QString content = readTextFile(path);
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
    // Only now: a Ctrl-Z is one of them, and must first have ended the file.
    return withoutUntypeable(text);
}

void writeTypingText(const QString& path, const QString& text, NarrowCodePage codePage) {
    const QString content = text + QStringLiteral("\r\n");
    if (codePage != NarrowCodePage::Utf8) {
        if (const auto bytes = encodeNarrow(content, codePage)) {
            writeFileAtomically(path, *bytes);
            return;
        }
        qCWarning(lcSettings, "%s: the text does not fit in code page 932; it is written in UTF-8",
                  qUtf8Printable(QFileInfo(path).fileName()));
    }
    writeFileAtomically(path, textFileBytes(content));
}
