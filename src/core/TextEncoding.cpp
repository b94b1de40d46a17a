// SPDX-License-Identifier: MIT
#include "core/TextEncoding.h"

#include "core/FileErrors.h"
#include "platform/CodePage932.h"

#include <QFile>
#include <QStringDecoder>

QByteArray textFileBytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return text.startsWith(QChar(0xFEFF)) ? "\xEF\xBB\xBF" + bytes : bytes;
}

QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpenError(path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpenError(path);
    return bytes;
}

std::optional<QString> decodeUtf16(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    return std::nullopt;
}

std::optional<QString> decodeUtf16Lines(const QByteArray& bytes) {
    if (!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        return std::nullopt;
    bool little = bytes.startsWith("\xFF\xFE");
    const auto decode = [&](qsizetype from, qsizetype to) {
        QStringDecoder decoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder.decode(QByteArrayView(bytes).sliced(from, to - from)));
    };
    QString text;
    qsizetype from = 0; // start of the bytes not yet decoded
    bool lineStart = true;
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        const char16_t unit =
            little ? char16_t(first | second << 8) : char16_t(first << 8 | second);
        if (lineStart && (unit == 0xFEFF || unit == 0xFFFE)) {
            text += decode(from, at);
            // U+FFFE is no character: a mark of the other byte order.
            if (unit == 0xFFFE)
                little = !little;
            from = at + 2;
            continue;
        }
        lineStart = unit == u'\r' || unit == u'\n';
    }
    text += decode(from, bytes.size());
    return text;
}

qsizetype utf8MarksAtStart(QByteArrayView line) {
    qsizetype size = 0;
    while (line.sliced(size).startsWith("\xEF\xBB\xBF"))
        size += 3;
    return size;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless, so that a sequence cut off at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QString readTextFile(const QString& path) {
    const QByteArray bytes = readFileBytes(path);
    if (auto text = decodeUtf16(bytes))
        return *text;
    if (auto text = decodeUtf8(bytes))
        return *text;
    if (auto text = decodeCodePage932(bytes))
        return *text;
    // Read whatever it holds: a damaged typing text is still one to type.
    return decodeCodePage932Lossy(bytes);
}

NarrowCodePage systemNarrowCodePage() {
    return narrowCodePageIs932() ? NarrowCodePage::CodePage932 : NarrowCodePage::Utf8;
}

std::optional<QByteArray> encodeNarrow(const QString& text, NarrowCodePage codePage) {
    if (codePage == NarrowCodePage::CodePage932)
        return encodeCodePage932(text);
    return text.toUtf8();
}
