// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// One folder for the whole run. On tmpfs when there is one: the writers sync every file,
// which on a disk would slow each run to the speed of the drive.
inline const QString& fuzzTempDir() {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/orvane-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/orvane-fuzz-XXXXXX"));
    static const QString path = dir.path();
    if (!dir.isValid())
        __builtin_trap();
    return path;
}
