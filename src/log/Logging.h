// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// Every log category of the program, in one place, so that a name is never given twice.
// Turn one on with QT_LOGGING_RULES, e.g. "orvane.sound.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcInstance) // orvane.instance: the single copy
Q_DECLARE_LOGGING_CATEGORY(lcPower)    // orvane.power: sleep, wake-ups and resume
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // orvane.settings: how the settings files are written
Q_DECLARE_LOGGING_CATEGORY(lcSignals)  // orvane.signals: the system ending the program
Q_DECLARE_LOGGING_CATEGORY(lcSound)    // orvane.sound: the sound system's reports
Q_DECLARE_LOGGING_CATEGORY(lcWindow)   // orvane.window: what the window could not do
