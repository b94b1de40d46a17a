/*
 * Reads text files in several encodings and writes files by filling a temporary file first and
 * then putting it in the old one's place. Both directions report failure by throwing a FileError
 * that names the file's absolute path. Typing text passes through a second layer on top:
 * writeTypingText adds one closing CR LF, and readTypingText takes it off again.
 */
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "FileSystem.h"

namespace {

FileError fileError(const char* format, const QString& path) {
    const QString name = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return FileError(QString::fromUtf8(format).arg(name).toStdString());
}

std::string systemPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath().toStdString();
}

} // namespace

FileError cannotOpenError(const QString& path) {
    return fileError("ファイル %1 は開けません", path);
}

FileError cannotWriteError(const QString& path) {
    return fileError("%1 に書き込めません", path);
}

QByteArray textFileBytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Decoding strips one leading byte order mark, so a text that itself begins with U+FEFF gets a
    // second one to survive readTextFile.
    return text.startsWith(QChar(0xFEFF)) ? "\xEF\xBB\xBF" + bytes : bytes;
}

QString readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpenError(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpenError(path);

    // The byte 0xFF never occurs in UTF-8, so this mark settles the encoding before UTF-8 is
    // tried.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    // Stateless, so that a sequence cut off at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Tried last, since Japanese CP932 text rarely passes as valid UTF-8. Qt may lack this codec,
    // hence the validity check.
    QStringDecoder cp932("CP932");
    if (!cp932.isValid())
        throw cannotOpenError(path);
    return cp932.decode(bytes);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    // Renaming over a symbolic link would cut it off from its file: replace the file itself.
    const QFileInfo link(path);
    const QString target =
        link.isSymLink() && !link.canonicalFilePath().isEmpty() ? link.canonicalFilePath() : path;
    const QFileInfo old(target);
    // The bits are checked by hand: root may rename over a file its owner made read-only.
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (old.exists() && (!old.isWritable() || !(old.permissions() & writeBits)))
        throw cannotWriteError(path);

    // Beside the target, so that the replacement stays within one folder.
    const QString temp = target + QStringLiteral(".tmp");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw cannotWriteError(path);
    bool written = file.write(bytes) == bytes.size() && file.flush();
    // The replacement is a new file and would otherwise not carry the old one's permissions.
    if (written && old.exists())
        written = file.setPermissions(old.permissions());
    file.close();
    written =
        written && file.error() == QFileDevice::NoError && durable::syncFile(systemPath(temp));
    if (!written || !durable::replaceFile(systemPath(temp), systemPath(target))) {
        QFile::remove(temp);
        throw cannotWriteError(path);
    }
    durable::syncFolderOf(systemPath(target));
}

QString readTypingText(const QString& path) {
    const QString content = readTextFile(path);
    const qsizetype size = content.size();
    qsizetype pos = 0;
    // Character 26 ends the text only at the start of a line; further along a line it is kept.
    const auto atEnd = [&] { return pos >= size || content[pos] == QChar(26); };

    QString text;
    while (!atEnd()) {
        const qsizetype lineFeed = content.indexOf(u'\n', pos);
        const qsizetype end = lineFeed < 0 ? size : lineFeed;
        // A CR before the LF belongs to the line break; any other CR is dropped.
        text += content.mid(pos, end - pos).remove(u'\r');
        pos = end + 1;
        // A break is added only when another line follows: "a\r\nb\r\n" gives "a\r\nb", and
        // "a\r\n\r\n" gives "a\r\n".
        if (!atEnd())
            text += QStringLiteral("\r\n");
    }
    return text;
}

void writeTypingText(const QString& path, const QString& text) {
    writeFileAtomically(path, textFileBytes(text + QStringLiteral("\r\n")));
}
