// SPDX-License-Identifier: MIT
#include "core/TimeText.h"

#include "core/StrToInt.h"

std::optional<int> parseTimeField(const QString& text, int limit) {
    const auto n = TryStrToInt(text);
    if (!n || *n >= limit || *n < 0)
        return std::nullopt;
    return n;
}

std::optional<QTime> parseTime(const QString& hour, const QString& minute) {
    const auto h = parseTimeField(hour, HourLimit);
    const auto m = parseTimeField(minute, MinuteLimit);
    if (!h || !m)
        return std::nullopt;
    return QTime(*h, *m);
}

QString twoDigits(int n) {
    return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
}

QString clockText(const std::optional<QTime>& time) {
    if (!time)
        return QStringLiteral("--:--");
    return twoDigits(time->hour()) + u':' + twoDigits(time->minute());
}

QString HourOfTime(const std::optional<QTime>& slot) {
    return slot ? twoDigits(slot->hour()) : NoField;
}

QString MinuteOfTime(const std::optional<QTime>& slot) {
    return slot ? twoDigits(slot->minute()) : NoField;
}
