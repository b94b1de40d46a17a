// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// A settings file in the Windows initialisation-file format, read and written the way the
// Windows profile-string functions do it. A write touches only the line of its key (or adds
// one), so comments, unknown entries and spacing survive. Reads and writes use the copy in
// memory; save() puts it on disk. A byte-order mark that starts a line (files joined end to
// end) is no part of its text.
class IniFile {
public:
    // Loads the file if it exists; throws FileError when it exists but cannot be read.
    explicit IniFile(const QString& path);

    // The whole value, however long. `def`, without its trailing spaces, when the file, the section
    // or the key is missing, or the key's line has no "=".
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // The text converted by TryStrToInt; `def` when it is missing or does not convert.
    int readInteger(const QString& section, const QString& key, int def) const;
    // An integer; anything but 0 is true.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // Throws FileError "%s に書き込めません" for a value holding CR or LF, which no line of
    // the format can hold; nothing is changed then.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    // The whole file as save() writes it: unchanged lines as they were read, every other line
    // in UTF-8.
    QByteArray bytes() const;
    // Replaces the file safely (writeFileAtomically); throws FileError "%s に書き込めません".
    void save() const;
    // The same, to another file.
    void saveTo(const QString& path) const;

private:
    struct Line {
        QString text;
        QString lineBreak; // as read: CR LF, LF, CR, or none on a last line
        QByteArray raw;    // the bytes read, while the line is unchanged; null for new lines
    };
    struct Lookup {
        qsizetype header = -1;    // first header of the section
        qsizetype key = -1;       // first line of the key within it
        qsizetype lastEntry = -1; // a missing key goes after it: the last key line, else the header
    };

    Lookup lookup(const QString& section, const QString& key) const;
    void insertLine(qsizetype index, const QString& text);

    QString m_path;
    std::vector<Line> m_lines;
};
