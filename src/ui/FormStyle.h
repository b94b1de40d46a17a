// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

// What all the program's windows share: the Japanese UI gothic at 12 pixels, and the icon.
void applyFormStyle(QWidget* form);
// Every label shows its text as it is: a file name or typing text that looks like markup must
// not turn into something else on the screen.
void showLabelsAsPlainText(QWidget* form);
