// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// The Qt steps every window backend takes; each adds what its own system needs.

// Fixes the window at the size its layout asks for, menu bar included, whether or not it was
// ever shown.
void fixToContentSize(QWidget* window);
// Restores a minimised window, shows it, raises it and asks for the focus.
void showInFront(QWidget* window);
