// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class Dialogs;

// Runs one event handler. An exception from our helpers must never unwind through Qt:
// it ends the handler where it stands and is shown in the default error box.
// Returns false when the handler was cut short.
bool guarded(Dialogs& dialogs, const std::function<void()>& handler);
