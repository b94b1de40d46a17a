// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The typing text keeps CR LF line breaks; Qt's editors and labels use a bare LF.
inline QString toWidgetText(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
inline QString fromWidgetText(QString text) {
    return text.replace(u'\n', QLatin1String("\r\n"));
}

// A control character other than a line break (NUL, Tab, Escape, form feed, Ctrl-Z...) or half
// of a surrogate pair is nothing a keyboard can type into the challenge: Tab moves the focus,
// and Qt's editors drop the others. A typing text holding one could never be typed through, and
// the alarm never stopped.
inline bool isUntypeableAt(const QString& text, qsizetype i) {
    const QChar c = text[i];
    if (c.category() == QChar::Other_Control)
        return c != u'\r' && c != u'\n';
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}
inline bool hasUntypeable(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isUntypeableAt(text, i))
            return true;
    }
    return false;
}
inline QString withoutUntypeable(const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isUntypeableAt(text, i))
            kept += text[i];
    }
    return kept;
}
