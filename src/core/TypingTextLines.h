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
