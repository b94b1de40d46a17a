// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/AlarmSchedule.h"
#include "alarm/Playback.h"
#include "alarm/Settings.h"
#include "alarm/SoundFileLoader.h"
#include "alarm/WallClockTicker.h"

#include <QString>

class Clock;
class Sound;

// The alarm's model, free of widgets: when it rings, what it plays, and where that is kept.
struct Alarm {
    Alarm(Clock& clock, Sound& sound, const QString& settingsFolder)
        : clock(clock), ticker(clock), playback(sound), settings(settingsFolder) {}

    Clock& clock;
    AlarmSchedule schedule;
    WallClockTicker ticker;
    Playback playback;
    SoundFileLoader testLoader;
    Settings settings;
    QString soundFile;  // empty: none chosen
    QString typingText; // CR LF line breaks
};
