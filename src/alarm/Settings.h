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
    // `folder` ends with '/'.
    explicit Settings(const QString& folder);

    // Beside the program when the person may write there, else their configuration folder.
    static QString folderFor(const QString& exeDir);

    QString iniPath() const { return m_folder + QStringLiteral("Orvane.ini"); }
    QString typingTextPath() const { return m_folder + QStringLiteral("TYPE.ini"); }
    // Orvane.ini is there, readable or not.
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
    QString m_folder;
    std::optional<QString> m_typingTextOnDisk; // as last read or written
};

// The typing text of a first start.
QString defaultTypingText();
// Stands for "no sound file chosen": the window shows it, and Orvane.ini holds it.
QString noSoundFileText();
