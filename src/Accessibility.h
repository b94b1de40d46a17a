#pragma once

class QLabel;
class QString;

// Screen readers reach the windows through Qt's accessibility interface. Two kinds of label
// need more than Qt gives them:
// - a label that acts as a button is exposed as one, with a press action that asks its window
//   (slot `pressLabelButton(QLabel*)`) to do what a click does;
// - a label whose text is a value (a time, a file) is named by its caption, with the value
//   after it, so the name still says what it is when the text changes.
void exposeAsButton(QLabel* label);
void exposeAsValue(QLabel* label, const QString& caption);
// Tells screen readers that a value label changed, so they read it out.
void announceValue(QLabel* label);
