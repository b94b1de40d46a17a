// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/AlarmSchedule.h"
#include "alarm/Playback.h"
#include "platform/Sound.h"

#include <QList>
#include <QString>
#include <QTime>

// The one thing the window's status row says: the most pressing of an alarm that did not ring,
// a sound that could not be heard, an output that would not be raised, and a computer that
// cannot be woken for the next one.
struct AlarmStatus {
    enum class Kind { None, CannotWake, NoVolume, NoSound, Missed }; // least pressing first

    Kind kind = Kind::None;
    QList<QTime> missed;                          // Missed: the set times, earliest first
    MissedBecause because = MissedBecause::Sleep; // Missed
    SoundState sound = SoundState::Ready;         // NoSound
    VolumeRefusal refusal = VolumeRefusal::None;  // NoVolume
    QString reason; // CannotWake: the system's reason; NoSound, NoModule: what cannot load

    bool operator==(const AlarmStatus& other) const {
        return kind == other.kind && missed == other.missed && because == other.because &&
               sound == other.sound && refusal == other.refusal && reason == other.reason;
    }
    bool operator!=(const AlarmStatus& other) const { return !(*this == other); }
};
