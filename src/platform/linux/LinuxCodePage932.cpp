// SPDX-License-Identifier: MIT
#include "platform/CodePage932.h"

#include <QStringDecoder>
#include <QStringEncoder>

std::optional<QString> decodeCodePage932(const QByteArray& bytes) {
    QStringDecoder decoder("CP932", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeCodePage932Lossy(const QByteArray& bytes) {
    QStringDecoder decoder("CP932", QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

std::optional<QByteArray> encodeCodePage932(const QString& text) {
    QStringEncoder encoder("CP932", QStringEncoder::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    // The encoder puts a substitute in for what it cannot map, not always with an error: only
    // a text that comes back unchanged fits.
    if (encoder.hasError() || decodeCodePage932(bytes) != text)
        return std::nullopt;
    return bytes;
}

bool narrowCodePageIs932() {
    return false;
}
