// SPDX-License-Identifier: MIT
#include "core/AtomicFile.h"

#include "core/FileErrors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace {

// Writes `bytes` to a temporary file of QSaveFile's own beside `path`, flushes it to the
// disk and renames it over `path`. `shown` is the name a failure gives.
void save(const QString& path, const QByteArray& bytes, const QString& shown) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw cannotWriteError(shown, file.errorString());
    // A small file sits in the device's buffer until commit() closes it, and commit() renames
    // even when writing that buffer out failed (a full disk): the old file would be replaced
    // by a short one. So the buffer goes out here, where a failure can still be seen.
    if (!file.flush() || file.error() != QFileDevice::NoError || !file.commit())
        throw cannotWriteError(shown, file.errorString());
}

// QSaveFile writes through a symbolic link, to wherever it points. The file is ours, the
// place it points to need not be: the link itself is replaced, by a complete file written
// under a name nobody else holds (created new, so not a link either) and renamed over it.
void replaceLink(const QString& path, const QByteArray& bytes) {
    QString fresh;
    QString reason;
    for (int attempt = 0; attempt < 16 && fresh.isEmpty(); ++attempt) {
        const QString name = QStringLiteral("%1.%2").arg(
            path, QString::number(QRandomGenerator::global()->generate(), 36));
        QFile reserved(name);
        if (reserved.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fresh = name;
        else
            reason = reserved.errorString();
    }
    if (fresh.isEmpty())
        throw cannotWriteError(path, reason);
    try {
        save(fresh, bytes, path);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    // QFile::rename never replaces; the standard library's rename replaces the link itself,
    // on both systems, in one step.
    std::error_code error;
    std::filesystem::rename(QFileInfo(fresh).filesystemAbsoluteFilePath(),
                            QFileInfo(path).filesystemAbsoluteFilePath(), error);
    if (error) {
        QFile::remove(fresh);
        throw cannotWriteError(path, QString::fromLocal8Bit(error.message()));
    }
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo old(path);
    if (old.isSymLink()) {
        replaceLink(path, bytes);
        return;
    }
    // The bits are checked by hand: root may replace a file its owner made read-only.
    const auto writeBits =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (old.isDir())
        throw cannotWriteError(path, QStringLiteral("同じ名前のフォルダーがあります。"));
    if (old.exists() && (!old.isWritable() || !(old.permissions() & writeBits)))
        throw cannotWriteError(path, QStringLiteral("読み取り専用のファイルです。"));
    save(path, bytes, path);
}
