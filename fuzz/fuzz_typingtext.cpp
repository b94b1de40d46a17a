// SPDX-License-Identifier: MIT
// TYPE.ini: any file must read without harm, and a text whose line breaks are all CR LF and
// that holds nothing a keyboard cannot type (Ctrl-Z among it) must read back exactly as it was
// written. The input is tried twice: as the file's bytes, and as the text (UTF-8) handed to the
// writer.
#include "FuzzTempDir.h"
#include "alarm/TypingTextFile.h"
#include "core/TypingTextLines.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

bool survives(const QString& text) {
    // The editor refuses these, and the reader takes them out.
    if (hasUntypeable(text))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}

void roundTrip(const QString& path, const QString& text) {
    if (!survives(text))
        return;
    writeTypingText(path, text);
    if (readTypingText(path) != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = fuzzTempDir() + QStringLiteral("/TYPE.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            std::abort();
    }
    // What was read from any file, saved again by the editor, must come back the same.
    roundTrip(path, readTypingText(path));
    roundTrip(path, QString::fromUtf8(bytes));
    return 0;
}
