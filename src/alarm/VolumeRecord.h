// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Volume.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// What an output held before the alarm raised it.
struct SavedOutput {
    std::string output; // the sound system's name for it
    Volume volume;
    std::optional<bool> muted; // nothing when it could not be read
};

// The outputs the alarm raised and what each held before, kept in a file while a sound plays,
// so that a start after a crash or a kill can put them back.
class VolumeRecord {
public:
    explicit VolumeRecord(const QString& path);

    const QString& path() const { return m_path; }
    // Nothing when there is no record; a record that cannot be read or makes no sense counts
    // as none, and is removed.
    std::vector<SavedOutput> read() const;
    // Replaces the record, whole or not at all; throws FileError.
    void write(const std::vector<SavedOutput>& outputs) const;
    void remove() const;

private:
    QString m_path;
};
