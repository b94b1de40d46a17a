// SPDX-License-Identifier: MIT
#pragma once

class ClickableLabel;
class QLabel;
class QString;

// Screen readers reach the windows through Qt's accessibility interface. Two kinds of label
// need more than Qt gives them:
// - a label that acts as a button is exposed as one, with a press action that clicks it;
// - a label whose text is a value (a time, a file) is named by its caption, with the value
//   after it, so the name still says what it is when the text changes.
void exposeAsButton(ClickableLabel* label);
void exposeAsValue(QLabel* label, const QString& caption);
// Tells screen readers that a value label changed, so they read it out.
void announceValue(QLabel* label);
