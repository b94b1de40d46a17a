// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file with `bytes` so that it is either the old file or the new one, never a mix,
// through a temporary file of its own. A read-only target is not replaced; a symbolic link is
// replaced itself, never written through. Throws FileError "%s に書き込めません", leaving the old
// file intact.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
