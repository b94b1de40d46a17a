// SPDX-License-Identifier: MIT
#include "core/IniFile.h"

#include "core/AtomicFile.h"
#include "core/FileErrors.h"
#include "core/StrToInt.h"
#include "log/Logging.h"
#include "platform/CodePage932.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace {

const QString CrLf = QStringLiteral("\r\n");

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= 9 && u <= 13) || u == 26; // tab, LF, VT, FF, CR; Ctrl-Z
}

QStringView trimmed(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

QStringView unquoted(QStringView value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct Entry {
    enum Kind { Other, Section, Key } kind = Other;
    QStringView name;
    std::optional<QStringView> value; // none when a key's line has no "="
};

Entry parse(const QString& line) {
    const QStringView text = trimmed(line);
    if (text.isEmpty() || text.front() == u';')
        return {};
    if (text.front() == u'[') {
        const qsizetype close = text.lastIndexOf(u']');
        if (close > 0)
            return {Entry::Section, trimmed(text.mid(1, close - 1)), std::nullopt};
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return {Entry::Key, text, std::nullopt};
    return {Entry::Key, trimmed(text.left(equals)), trimmed(text.mid(equals + 1))};
}

// A reader trims a value and strips one pair of matching quotes from it; a value that would
// lose something that way is quoted, so that it reads back as it was written.
QString stored(const QString& value) {
    if (trimmed(value).size() != value.size() || unquoted(value).size() != value.size())
        return u'"' + value + u'"';
    return value;
}

// Lines and what ends each: CR LF, LF, CR, or nothing on a last line.
template <class View> std::vector<std::pair<View, View>> splitLines(View text) {
    std::vector<std::pair<View, View>> lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < size)
            next += text[next] == '\r' && next + 1 < size && text[next + 1] == '\n' ? 2 : 1;
        lines.emplace_back(text.sliced(start, end - start), text.sliced(end, next - end));
        start = next;
    }
    return lines;
}

} // namespace

IniFile::IniFile(const QString& path, NarrowCodePage codePage)
    : m_path(path), m_codePage(codePage) {
    if (!QFileInfo::exists(path))
        return;
    const QByteArray bytes = readFileBytes(path);
    m_read = bytes.isNull() ? QByteArray("") : bytes;
    if (const auto text = decodeUtf16Lines(bytes)) {
        for (const auto& [content, lineBreak] : splitLines(QStringView(*text)))
            m_lines.push_back({content.toString(), lineBreak.toString(), {}});
        return;
    }
    // Each line in its own encoding: a file from Windows (code page 932) that a UTF-8 editor,
    // or this version, changed in places holds both, and one stray byte must not turn the
    // whole file into nonsense. Lines nobody rewrites keep their bytes.
    for (const auto& [content, lineBreak] : splitLines(QByteArrayView(bytes))) {
        // Byte-order marks start the file, or a line where files were joined: no part of the
        // text, but kept with the line's bytes while it is unchanged.
        const qsizetype marks = utf8MarksAtStart(content);
        const QByteArray raw = content.sliced(marks).toByteArray();
        Read read = marks > 0 || !isAscii(raw) ? Read::Utf8 : Read::Ascii;
        auto text = decodeUtf8(raw);
        if (!text) {
            text = decodeCodePage932(raw);
            read = Read::CodePage932;
        }
        // Neither (a Latin-1 comment, say): readable enough, and its bytes stay as they are.
        if (!text) {
            text = QString::fromLatin1(raw);
            read = Read::Unknown;
        }
        m_lines.push_back({*text, QString::fromLatin1(lineBreak.toByteArray()),
                           content.toByteArray() + lineBreak.toByteArray(), read});
    }
}

IniFile::Lookup IniFile::lookup(const QString& section, const QString& key) const {
    Lookup found;
    for (qsizetype i = 0; i < qsizetype(m_lines.size()); ++i) {
        const Entry entry = parse(m_lines[i].text);
        if (found.header < 0) {
            if (entry.kind == Entry::Section && sameName(entry.name, section))
                found.header = found.lastEntry = i;
        } else if (entry.kind == Entry::Section) {
            break; // only the first section of that name counts
        } else if (entry.kind == Entry::Key) {
            found.lastEntry = i;
            if (sameName(entry.name, key)) {
                found.key = i;
                break;
            }
        }
    }
    return found;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    const Lookup found = lookup(section, key);
    if (found.key >= 0) {
        const Entry entry = parse(m_lines[found.key].text);
        if (entry.value)
            return unquoted(*entry.value).toString();
    }
    QStringView fallback(def);
    while (fallback.endsWith(u' '))
        fallback.chop(1);
    return fallback.toString();
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    return TryStrToInt(readString(section, key, QString())).value_or(def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // A line break would end the entry early and let the rest pose as entries of its own.
    if (value.contains(u'\r') || value.contains(u'\n'))
        throw cannotWriteError(m_path, QStringLiteral("値に改行が含まれています。"));

    const Lookup found = lookup(section, key);
    if (found.key >= 0) {
        Line& line = m_lines[found.key];
        const Entry entry = parse(line.text);
        // Rewritten, the line would change its bytes (and maybe its encoding) for nothing.
        if (entry.value && unquoted(*entry.value) == value)
            return;
        // The name keeps its spelling in the file.
        line = {entry.name.toString() + u'=' + stored(value), CrLf, {}};
    } else if (found.header >= 0) {
        insertLine(found.lastEntry + 1, key + u'=' + stored(value));
    } else {
        insertLine(qsizetype(m_lines.size()), u'[' + section + u']');
        insertLine(qsizetype(m_lines.size()), key + u'=' + stored(value));
    }
}

void IniFile::insertLine(qsizetype index, const QString& text) {
    if (index > 0 && m_lines[index - 1].lineBreak.isEmpty()) {
        Line& last = m_lines[index - 1];
        last.lineBreak = CrLf;
        if (!last.raw.isNull())
            last.raw += CrLf.toLatin1();
    }
    m_lines.insert(m_lines.begin() + index, {text, CrLf, {}});
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::keepsBytes(const Line& line, NarrowCodePage file) const {
    if (line.raw.isNull())
        return false;
    // Where the narrow code page is UTF-8 nothing reads the file as code page 932 but this
    // program, which reads each line in its own encoding: a copy from Windows stays readable
    // there as far as nobody changed it.
    if (m_codePage == NarrowCodePage::Utf8 || line.read == Read::Ascii ||
        line.read == Read::Unknown)
        return true;
    return line.read == (file == NarrowCodePage::Utf8 ? Read::Utf8 : Read::CodePage932);
}

NarrowCodePage IniFile::fileCodePage() const {
    if (m_codePage == NarrowCodePage::Utf8)
        return NarrowCodePage::Utf8;
    const bool fits = std::all_of(m_lines.cbegin(), m_lines.cend(), [&](const Line& line) {
        return keepsBytes(line, NarrowCodePage::CodePage932) ||
               encodeCodePage932(line.text).has_value();
    });
    return fits ? NarrowCodePage::CodePage932 : NarrowCodePage::Utf8;
}

QByteArray IniFile::bytesIn(NarrowCodePage file) const {
    QByteArray bytes;
    for (const Line& line : m_lines) {
        if (keepsBytes(line, file))
            bytes += line.raw;
        else
            bytes += encodeNarrow(line.text + line.lineBreak, file).value_or(QByteArray());
    }
    return bytes;
}

QByteArray IniFile::bytes() const {
    return bytesIn(fileCodePage());
}

bool IniFile::isChanged() const {
    return m_read.isNull() || bytes() != m_read;
}

void IniFile::save() const {
    saveTo(m_path);
}

void IniFile::saveTo(const QString& path) const {
    const NarrowCodePage file = fileCodePage();
    if (file != m_codePage)
        qCWarning(lcSettings,
                  "%s: a value does not fit in code page 932; the whole file is "
                  "written in UTF-8",
                  qUtf8Printable(QFileInfo(path).fileName()));
    writeFileAtomically(path, bytesIn(file));
}
