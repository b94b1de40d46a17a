// SPDX-License-Identifier: MIT
#include "log/Logging.h"

Q_LOGGING_CATEGORY(lcInstance, "orvane.instance")
Q_LOGGING_CATEGORY(lcPower, "orvane.power")
Q_LOGGING_CATEGORY(lcSettings, "orvane.settings")
Q_LOGGING_CATEGORY(lcSignals, "orvane.signals")
// Failures are worth a line by default; that all is well is not.
Q_LOGGING_CATEGORY(lcSound, "orvane.sound", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindow, "orvane.window")
