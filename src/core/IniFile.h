// SPDX-License-Identifier: MIT
#pragma once

#include "core/TextEncoding.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A settings file in the Windows initialisation-file format, read and written the way the
// Windows profile-string functions do it. A write touches only the line of its key (or adds
// one), so comments, unknown entries and spacing survive. Reads and writes use the copy in
// memory; save() puts it on disk. A byte-order mark that starts a line (files joined end to
// end) is no part of its text.
//
// A line whose key and value did not change keeps its bytes. Lines written are in the narrow
// code page: UTF-8, or code page 932 where that is the system's. There the file is kept in one
// encoding: code page 932 while every line fits in it, else UTF-8 as a whole, and lines read in
// the other encoding are rewritten in it.
class IniFile {
public:
    // Loads the file if it exists; throws FileError when it exists but cannot be read.
    explicit IniFile(const QString& path, NarrowCodePage codePage = systemNarrowCodePage());

    // The whole value, however long. `def`, without its trailing spaces, when the file, the section
    // or the key is missing, or the key's line has no "=".
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // The text converted by TryStrToInt; `def` when it is missing or does not convert.
    int readInteger(const QString& section, const QString& key, int def) const;
    // An integer; anything but 0 is true.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // Throws FileError "%s に書き込めません" for a value holding CR or LF, which no line of
    // the format can hold; nothing is changed then. A value the key already reads as changes
    // nothing either.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

    // The whole file as save() writes it.
    QByteArray bytes() const;
    // The file on disk differs from bytes(), or there is none.
    bool isChanged() const;
    // Replaces the file safely (writeFileAtomically); throws FileError "%s に書き込めません".
    void save() const;
    // The same, to another file.
    void saveTo(const QString& path) const;

private:
    enum class Read { Ascii, Utf8, CodePage932, Unknown };
    struct Line {
        QString text;
        QString lineBreak; // as read: CR LF, LF, CR, or none on a last line
        QByteArray raw;    // the bytes read, while the line is unchanged; null for new lines
        Read read = Read::Unknown; // the encoding `raw` is in
    };
    struct Lookup {
        qsizetype header = -1;    // first header of the section
        qsizetype key = -1;       // first line of the key within it
        qsizetype lastEntry = -1; // a missing key goes after it: the last key line, else the header
    };

    Lookup lookup(const QString& section, const QString& key) const;
    void insertLine(qsizetype index, const QString& text);
    bool keepsBytes(const Line& line, NarrowCodePage file) const;
    NarrowCodePage fileCodePage() const;
    QByteArray bytesIn(NarrowCodePage file) const;

    QString m_path;
    NarrowCodePage m_codePage;
    std::vector<Line> m_lines;
    QByteArray m_read; // the file as read; null when there was none
};
