// SPDX-License-Identifier: MIT
#pragma once

#include "ui/FormStyle.h"

#include <Qt>

// Every form starts alike: styled before its widgets exist, so that their text is laid out once
// and in the form's font; then its widgets, every label showing its text as it is, in `frame`.
template <class Form, class Widgets>
void setUpForm(Form* form, Widgets* widgets, Qt::WindowFlags frame) {
    applyFormStyle(form);
    widgets->setupUi(form);
    showLabelsAsPlainText(form);
    form->setWindowFlags(frame);
}
