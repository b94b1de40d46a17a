// SPDX-License-Identifier: MIT
// The settings file: read any file, write one value, save, read again. The value must read
// back as written, every other key of the file must read as it did before, and all other lines
// (comments, unknown entries) must stay as they were.
//
// Input: three lines (section, key, value; UTF-8) and then the file's bytes.
#include "FuzzTempDir.h"
#include "core/FileErrors.h"
#include "core/IniFile.h"
#include "core/TextEncoding.h"
#include "platform/CodePage932.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 9 && u <= 13) || u == 26;
}

QString trimmed(QString text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Names as the program uses them: visible characters only, no spaces at the ends, and nothing
// that the format itself gives a meaning to.
bool usableName(const QString& name, bool isKey) {
    if (name.isEmpty() || name.front() == u' ' || name.back() == u' ')
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    // A byte-order mark that starts a line is no part of it.
    if (isKey)
        return !name.contains(u'=') && !name.startsWith(u';') && !name.startsWith(u'[') &&
               !name.startsWith(QChar(0xFEFF));
    return !name.contains(u']');
}

// Every section and key name the file seems to hold; reading one it does not hold is harmless.
std::vector<std::pair<QString, QString>> namesIn(const QString& text) {
    std::vector<std::pair<QString, QString>> names;
    QString section;
    const QString flat = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QString line : flat.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        line = trimmed(line);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const qsizetype close = line.lastIndexOf(u']');
        if (line.startsWith(u'[') && close > 0) {
            section = trimmed(line.mid(1, close - 1));
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        names.emplace_back(section, trimmed(equals < 0 ? line : line.left(equals)));
    }
    return names;
}

// The file's lines without their breaks, but for empty ones: they hold nothing, and a save
// adds one where the last line held only a byte-order mark and gains a break.
QStringList linesOf(const QString& text) {
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    lines.removeAll(QString());
    return lines;
}

// A write replaces the key's line, adds it after its section's entries, or adds the section and
// the key at the end: at most one old line gives way to at most two new ones.
bool onlyOnePlaceChanged(const QStringList& before, const QStringList& after) {
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    qsizetype sameEnd = 0;
    while (sameEnd < before.size() - same && sameEnd < after.size() - same &&
           before[before.size() - 1 - sameEnd] == after[after.size() - 1 - sameEnd])
        ++sameEnd;
    return before.size() - same - sameEnd <= 1 && after.size() - same - sameEnd <= 2;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file as the settings reader sees it: UTF-16 whole behind its mark, else each line in its
// own encoding (UTF-8, else code page 932, else Latin-1); byte-order marks that start a line
// are dropped.
QString iniText(const QString& path) {
    const QByteArray bytes = readFileBytes(path);
    if (const auto text = decodeUtf16Lines(bytes))
        return *text;
    const QByteArray& body = bytes;
    QString text;
    qsizetype start = 0;
    while (start < body.size()) {
        qsizetype end = start;
        while (end < body.size() && body[end] != '\r' && body[end] != '\n')
            ++end;
        QByteArray line = body.mid(start, end - start);
        line.remove(0, utf8MarksAtStart(line));
        auto decoded = decodeUtf8(line);
        if (!decoded)
            decoded = decodeCodePage932(line);
        text += decoded ? *decoded : QString::fromLatin1(line);
        qsizetype next = end;
        if (next < body.size())
            next += body[next] == '\r' && next + 1 < body.size() && body[next + 1] == '\n' ? 2 : 1;
        text += QString::fromLatin1(body.mid(end, next - end));
        start = next;
    }
    return text;
}

QByteArray takeLine(QByteArray& data) {
    const qsizetype end = data.indexOf('\n');
    const QByteArray line = data.left(end);
    data.remove(0, end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray rest(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (rest.count('\n') < 3)
        return 0;
    const QString section = QString::fromUtf8(takeLine(rest));
    const QString key = QString::fromUtf8(takeLine(rest));
    const QString value = QString::fromUtf8(takeLine(rest));
    if (!usableName(section, false) || !usableName(key, true))
        return 0;

    const QString path = fuzzTempDir() + QStringLiteral("/Orvane.ini");
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(rest) == rest.size());
    }
    const IniFile before(path);
    const QString unset = QStringLiteral("\x01unset");
    // A UTF-16 file may hold half a character, which no UTF-8 file can: the line that holds it
    // changes on saving, and with it what the other lines around it may mean.
    const QString text = iniText(path);
    const bool keepsOthers = text.isValidUtf16();
    const auto isOther = [&](const QString& s, const QString& k) {
        return !(sameName(s, section) && sameName(k, key));
    };
    std::vector<std::pair<QString, QString>> others;
    for (const auto& [s, k] : namesIn(text)) {
        if (isOther(s, k))
            others.emplace_back(s, k);
    }

    IniFile ini(path);
    try {
        ini.writeString(section, key, value);
        check(!value.contains(u'\r'));
    } catch (const FileError&) {
        check(value.contains(u'\r'));
        check(ini.bytes() == before.bytes());
        return 0;
    }
    ini.save();
    const IniFile after(path);
    // Names the file seems to hold only now must not have gained a value either.
    for (const auto& [s, k] : namesIn(iniText(path))) {
        if (isOther(s, k))
            others.emplace_back(s, k);
    }

    const QString got = after.readString(section, key, unset);
    check(got == ini.readString(section, key, unset));
    check(got == value);

    if (keepsOthers) {
        for (const auto& [s, k] : others)
            check(after.readString(s, k, unset) == before.readString(s, k, unset));
        check(onlyOnePlaceChanged(linesOf(text), linesOf(iniText(path))));
    }
    return 0;
}
