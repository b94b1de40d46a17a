// SPDX-License-Identifier: MIT
#include "platform/CodePage932.h"

#include "platform/windows/WinApi.h"

#include <limits>

std::optional<QString> decodeCodePage932(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return QString();
    if (bytes.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    const int size = static_cast<int>(bytes.size());
    const int length =
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.constData(), size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.constData(), size,
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

QString decodeCodePage932Lossy(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > std::numeric_limits<int>::max())
        return QString();
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(932, 0, bytes.constData(), size, nullptr, 0);
    if (length <= 0)
        return QString::fromLatin1(bytes);
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(932, 0, bytes.constData(), size, reinterpret_cast<wchar_t*>(text.data()),
                        length);
    return text;
}

std::optional<QByteArray> encodeCodePage932(const QString& text) {
    if (text.isEmpty())
        return QByteArray();
    if (text.size() > std::numeric_limits<int>::max() / 2)
        return std::nullopt;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    // No best fit: a character that would come back as another (a look-alike, or '?') does
    // not fit.
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0,
                                           nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), length, nullptr,
                        &usedDefault);
    if (usedDefault || decodeCodePage932(bytes) != text)
        return std::nullopt;
    return bytes;
}

bool narrowCodePageIs932() {
    return GetACP() == 932;
}
