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
