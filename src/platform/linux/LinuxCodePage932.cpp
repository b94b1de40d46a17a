// SPDX-License-Identifier: MIT
#include "platform/CodePage932.h"

#include <QStringDecoder>
#include <QStringEncoder>

// ICU's "CP932" is IBM's code page 943: its double-byte table is Windows' own, but it swaps the
// control bytes 0x1A, 0x1C and 0x7F (so a Ctrl-Z at the end of a DOS file would not end it) and
// refuses the lone bytes Microsoft's table gives places of their own. Single bytes are therefore
// read and written here, and ICU sees only a lead byte with its trail byte.

namespace {

bool isLeadByte(uchar b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(uchar b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// What Microsoft's table reads for a byte that stands alone; nothing for a lead byte.
std::optional<char16_t> fromSingleByte(uchar b) {
    if (b <= 0x80)
        return b;
    if (b == 0xA0)
        return u'\uF8F0';
    if (b >= 0xA1 && b <= 0xDF)
        return char16_t(0xFF61 + (b - 0xA1)); // half-width katakana
    if (b >= 0xFD)
        return char16_t(0xF8F1 + (b - 0xFD));
    return std::nullopt;
}

std::optional<uchar> toSingleByte(char16_t c) {
    if (c <= 0x80)
        return uchar(c);
    if (c == u'\uF8F0')
        return uchar(0xA0);
    if (c >= 0xFF61 && c <= 0xFF9F)
        return uchar(0xA1 + (c - 0xFF61));
    if (c >= 0xF8F1 && c <= 0xF8F3)
        return uchar(0xFD + (c - 0xF8F1));
    return std::nullopt;
}

// Nothing when ICU is missing; else the text, with U+FFFD for what is not valid when `lossy`,
// and nothing for it when not.
std::optional<QString> decode(const QByteArray& bytes, bool lossy) {
    QStringDecoder pairs("CP932", QStringDecoder::Flag::Stateless);
    if (!pairs.isValid())
        return std::nullopt;
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uchar>(bytes[i]);
        if (const auto c = fromSingleByte(b)) {
            text += QChar(*c);
            continue;
        }
        if (isLeadByte(b) && i + 1 < bytes.size() &&
            isTrailByte(static_cast<uchar>(bytes[i + 1]))) {
            pairs.resetState();
            const QString pair = pairs.decode(QByteArrayView(bytes).sliced(i, 2));
            ++i;
            if (!pairs.hasError() && pair.size() == 1) {
                text += pair;
                continue;
            }
        }
        if (!lossy)
            return std::nullopt;
        text += QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

std::optional<QString> decodeCodePage932(const QByteArray& bytes) {
    return decode(bytes, false);
}

QString decodeCodePage932Lossy(const QByteArray& bytes) {
    if (auto text = decode(bytes, true))
        return *text;
    return QString::fromLatin1(bytes);
}

std::optional<QByteArray> encodeCodePage932(const QString& text) {
    QStringEncoder pairs("CP932", QStringEncoder::Flag::Stateless);
    if (!pairs.isValid())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (const auto b = toSingleByte(c.unicode())) {
            bytes += char(*b);
            continue;
        }
        if (c.isSurrogate())
            return std::nullopt;
        pairs.resetState();
        const QByteArray pair = pairs.encode(QStringView(&c, 1));
        if (pairs.hasError() || pair.size() != 2)
            return std::nullopt;
        bytes += pair;
    }
    // The encoder puts a substitute or a look-alike in for some of what it cannot map, not
    // always with an error: only a text that comes back unchanged fits.
    if (decodeCodePage932(bytes) != text)
        return std::nullopt;
    return bytes;
}

bool narrowCodePageIs932() {
    return false;
}
