#pragma once

class QWidget;

// What all the program's windows share: the Japanese UI gothic at 12 pixels, and the icon.
void applyFormStyle(QWidget* form);
