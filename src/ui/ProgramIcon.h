// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The program's icon, from PNG pictures made while building: it needs no plug-in to show. It
// becomes the application's window icon too.
QIcon programIcon();
// Every window, those already made included, shows the program's icon from now on. Reading it
// costs the start a few milliseconds, so the program does this once its window is painted.
void showProgramIcon();
