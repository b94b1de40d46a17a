// SPDX-License-Identifier: MIT
#include "ui/ErrorGuard.h"

#include "ui/Dialogs.h"

#include <QString>
#include <exception>

// Runs the handler and turns a std::exception into an error box, reading its what() text as UTF-8.
bool guarded(Dialogs& dialogs, const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        dialogs.error(QString::fromUtf8(e.what()));
    }
    return false;
}
