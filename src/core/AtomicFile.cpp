// SPDX-License-Identifier: MIT
#include "core/AtomicFile.h"

#include "core/FileErrors.h"

#include <QFileInfo>
#include <QSaveFile>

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
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw cannotWriteError(path, file.errorString());
    // A small file sits in the device's buffer until commit() closes it, and commit() renames
    // even when writing that buffer out failed (a full disk): the old file would be replaced
    // by a short one. So the buffer goes out here, where a failure can still be seen.
    if (!file.flush() || file.error() != QFileDevice::NoError || !file.commit())
        throw cannotWriteError(path, file.errorString());
}
