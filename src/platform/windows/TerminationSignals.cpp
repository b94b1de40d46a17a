// SPDX-License-Identifier: MIT
#include "platform/TerminationSignals.h"

// Windows ends a GUI program through the session (a close or the session's end), which the
// window hears through Qt: there is no signal to catch.
void whenAskedToEnd(std::function<void()>) {}
