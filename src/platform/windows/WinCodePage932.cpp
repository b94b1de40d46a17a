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
