// SPDX-License-Identifier: MIT
#include "core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/CodePage932.h"

namespace {

FileError fileError(const char* format, const QString& path) {
    const QString name = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return FileError(QString::fromUtf8(format).arg(name).toStdString());
}

} // namespace

FileError cannotOpenError(const QString& path) {
    return fileError("ファイル %1 は開けません", path);
}

FileError cannotWriteError(const QString& path, const QString& reason) {
    const FileError plain = fileError("%1 に書き込めません", path);
    if (reason.isEmpty())
        return plain;
    return FileError(plain.what() + ("\n" + reason.toStdString()));
}

QByteArray textFileBytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return text.startsWith(QChar(0xFEFF)) ? "\xEF\xBB\xBF" + bytes : bytes;
}

QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpenError(path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpenError(path);
    return bytes;
}

std::optional<QString> decodeUtf16(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes);
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    return std::nullopt;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless, so that a sequence cut off at the end counts as invalid too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QString readTextFile(const QString& path) {
    const QByteArray bytes = readFileBytes(path);
    if (auto text = decodeUtf16(bytes))
        return *text;
    if (auto text = decodeUtf8(bytes))
        return *text;
    if (auto text = decodeCodePage932(bytes))
        return *text;
    // Read whatever it holds: a damaged typing text is still one to type.
    return decodeCodePage932Lossy(bytes);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo old(path);
    // The bits are checked by hand: root may replace a file its owner made read-only.
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (old.isDir())
        throw cannotWriteError(path, QStringLiteral("同じ名前のフォルダーがあります。"));
    if (old.exists() && (!old.isWritable() || !(old.permissions() & writeBits)))
        throw cannotWriteError(path, QStringLiteral("読み取り専用のファイルです。"));
    // A temporary file of its own beside the target, flushed to the disk and renamed over it
    // (over the file itself when `path` is a symbolic link).
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw cannotWriteError(path, file.errorString());
}

QString readTypingText(const QString& path) {
    const QString content = readTextFile(path);
    const qsizetype size = content.size();
    qsizetype pos = 0;
    const auto atEnd = [&] { return pos >= size || content[pos] == QChar(26); };

    QString text;
    while (!atEnd()) {
        const qsizetype lineFeed = content.indexOf(u'\n', pos);
        const qsizetype end = lineFeed < 0 ? size : lineFeed;
        // A CR before the LF belongs to the line break; any other CR is dropped.
        text += content.mid(pos, end - pos).remove(u'\r');
        pos = end + 1;
        if (!atEnd())
            text += QStringLiteral("\r\n");
    }
    return text;
}

void writeTypingText(const QString& path, const QString& text) {
    writeFileAtomically(path, textFileBytes(text + QStringLiteral("\r\n")));
}
