// SPDX-License-Identifier: MIT
#include "platform/CodePage932.h"

#include <QStringDecoder>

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
