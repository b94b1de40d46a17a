// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/AlarmSchedule.h"
#include "platform/Volume.h"

#include <QPoint>
#include <QString>

#include <array>
#include <optional>

// Everything Orvane keeps between runs.
struct SavedSettings {
    QPoint position{270, 259};
    VolumeLevel volume;
    QString soundFile; // empty: none chosen
    bool typingMode = false;
    QString typingText;
    std::array<std::optional<QTime>, AlarmSchedule::SlotCount> times;
};

// Orvane.ini and TYPE.ini in one folder. A save rewrites only the keys it owns, so comments and
// entries of other versions survive, and only a file whose content changed: TYPE.ini only when
// the text is not the one last read from it or written to it, so that an edit made to it by
// hand while Orvane runs is kept.
class Settings {
public:
    // Folders end with '/'. `seedFolder`: where earlier settings may be found while `folder`
    // holds none yet, read as the starting point and never written (the program's folder once
    // it can no longer be written).
    explicit Settings(const QString& folder, const QString& seedFolder = {});

    // Beside the program when a file can be made there, else the person's own configuration
    // folder (~/.config/Orvane/, %LOCALAPPDATA%\Orvane\).
    static QString folderFor(const QString& exeDir);

    QString iniPath() const { return m_folder + QStringLiteral("Orvane.ini"); }
    QString typingTextPath() const { return m_folder + QStringLiteral("TYPE.ini"); }
    // What the outputs held before an alarm raised them, while it sounds (VolumeRecord).
    QString volumeRecordPath() const { return m_folder + QStringLiteral("OrvaneVolume.json"); }
    // When the last armed run ended, for the next start (EndRecord). Never in Orvane.ini, whose
    // keys stay those every version knows.
    QString endRecordPath() const { return m_folder + QStringLiteral("OrvaneState.json"); }
    // Orvane.ini is there (or in the seed folder), readable or not.
    bool exists() const;
    bool hasTypingTextFile() const;

    // Orvane.ini; throws FileError when it exists but cannot be read. The typing text is the one
    // Orvane.ini holds; TYPE.ini, read apart, takes precedence.
    SavedSettings load() const;
    // Throws FileError.
    QString loadTypingText();
    // Both files; throws FileError, naming the file that could not be written.
    void save(const SavedSettings& settings);

private:
    // The file of that name to read: the own one, or while there is none, the seed's.
    QString readPath(const QString& name) const;

    QString m_folder;
    QString m_seedFolder;
    std::optional<QString> m_typingTextOnDisk; // as last read or written
};

// The typing text of a first start.
QString defaultTypingText();
// Stands for "no sound file chosen": the window shows it, and Orvane.ini holds it.
QString noSoundFileText();
