// SPDX-License-Identifier: MIT
#pragma once

#include <QProxyStyle>

// The platform's own style, except for the standard icons the main window asks for before it
// shows: the menu bar's extension button is drawn here, where the style would read its
// picture from a file and load every image-format plug-in to do so.
class OrvaneStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
