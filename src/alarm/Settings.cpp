// SPDX-License-Identifier: MIT
#include "alarm/Settings.h"

#include "alarm/TypingTextFile.h"
#include "core/IniFile.h"
#include "core/TimeText.h"
#include "core/TypingTextLines.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

const QString Form = QStringLiteral("Form");
const QString Options = QStringLiteral("Options");

QString hourKey(int i) {
    return QStringLiteral("hour%1").arg(i + 1);
}

QString minuteKey(int i) {
    return QStringLiteral("minute%1").arg(i + 1);
}

// Only a file really made tells: Windows calls every existing folder writable whatever its
// security says, and on Linux AppArmor or a file system out of room refuses what access()
// allowed.
bool canWriteIn(const QString& folder) {
    // Not a folder, or no path at all, which would probe the working folder.
    if (!QFileInfo(folder).isDir())
        return false;
    // A named file, as the lock and the settings will be (Qt's temporary files on Linux are
    // made without a name). A name of its own each time, so that two starts, or anything
    // already there, never meet it; a probe that cannot be removed again means the folder is
    // not ours either.
    QFile probe(QDir(folder).filePath(
        QStringLiteral(".Orvane-probe-%1")
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))));
    return probe.open(QIODevice::WriteOnly | QIODevice::NewOnly) && probe.remove();
}

} // namespace

QString noSoundFileText() {
    return QStringLiteral("設定されていません");
}

QString defaultTypingText() {
    return QStringLiteral(
        "おはようございます。もう起床時刻なので布団から出ました。アラームを止めても戻りません。");
}

Settings::Settings(const QString& folder, const QString& seedFolder)
    : m_folder(folder), m_seedFolder(seedFolder == folder ? QString() : seedFolder) {}

QString Settings::readPath(const QString& name) const {
    const QString own = m_folder + name;
    if (m_seedFolder.isEmpty() || QFileInfo::exists(own) || !QFileInfo::exists(m_seedFolder + name))
        return own;
    return m_seedFolder + name;
}

QString Settings::folderFor(const QString& exeDir) {
    // Installed where the person may not write, the settings could never be saved and the
    // window never closed: they go to the person's own configuration folder instead.
    if (canWriteIn(exeDir))
        return exeDir;
    // Named here rather than by the application and organisation names, which Qt would put
    // into the path: ~/.config/Orvane/ on Linux, %LOCALAPPDATA%\Orvane\ on Windows.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvane/");
}

bool Settings::exists() const {
    // Anything by that name, a folder too: it is not a first start, and it cannot be read.
    return QFileInfo::exists(readPath(QStringLiteral("Orvane.ini")));
}

bool Settings::hasTypingTextFile() const {
    return QFileInfo(readPath(QStringLiteral("TYPE.ini"))).isFile();
}

SavedSettings Settings::load() const {
    const IniFile ini(readPath(QStringLiteral("Orvane.ini")));
    SavedSettings s;
    s.position = QPoint(ini.readInteger(Form, QStringLiteral("left"), s.position.x()),
                        ini.readInteger(Form, QStringLiteral("top"), s.position.y()));
    s.volume = VolumeLevel(ini.readInteger(Options, QStringLiteral("vol"), s.volume.position()));
    // Older versions wrote the label's caption for "no file chosen".
    s.soundFile = ini.readString(Options, QStringLiteral("filename"), noSoundFileText());
    if (s.soundFile == noSoundFileText())
        s.soundFile.clear();
    s.typingMode = ini.readBool(Options, QStringLiteral("mode"), false);
    s.typingText =
        withoutUntypeable(ini.readString(Options, QStringLiteral("typing"), defaultTypingText()));
    for (int i = 0; i < AlarmSchedule::SlotCount; ++i) {
        // Checked like an entry: a slot that could never equal the clock is unset.
        s.times[i] = parseTime(ini.readString(Options, hourKey(i), NoField),
                               ini.readString(Options, minuteKey(i), NoField));
    }
    return s;
}

QString Settings::loadTypingText() {
    m_typingTextOnDisk = readTypingText(readPath(QStringLiteral("TYPE.ini")));
    return *m_typingTextOnDisk;
}

void Settings::save(const SavedSettings& s) {
    // Started from what was read, so that other keys and comments of a seed file come along.
    const QString readFrom = readPath(QStringLiteral("Orvane.ini"));
    IniFile ini(readFrom);
    ini.writeInteger(Form, QStringLiteral("left"), s.position.x());
    ini.writeInteger(Form, QStringLiteral("top"), s.position.y());
    ini.writeInteger(Options, QStringLiteral("vol"), s.volume.position());
    ini.writeString(Options, QStringLiteral("filename"),
                    s.soundFile.isEmpty() ? noSoundFileText() : s.soundFile);
    for (int i = 0; i < AlarmSchedule::SlotCount; ++i) {
        ini.writeString(Options, hourKey(i), HourOfTime(s.times[i]));
        ini.writeString(Options, minuteKey(i), MinuteOfTime(s.times[i]));
    }
    ini.writeBool(Options, QStringLiteral("mode"), s.typingMode);
    QDir().mkpath(m_folder);
    if (readFrom != iniPath() || ini.isChanged())
        ini.saveTo(iniPath());
    if (s.typingText != m_typingTextOnDisk || !QFileInfo(typingTextPath()).isFile()) {
        writeTypingText(typingTextPath(), s.typingText);
        m_typingTextOnDisk = s.typingText;
    }
}
