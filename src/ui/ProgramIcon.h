// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The program's icon, from PNG pictures made while building: it needs no plug-in to show. It
// becomes the application's window icon too.
QIcon programIcon();
