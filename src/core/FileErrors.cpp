// SPDX-License-Identifier: MIT
#include "core/FileErrors.h"

#include <QDir>
#include <QFileInfo>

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
