// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

// An armed run's end: from this instant no alarm was watched for.
struct ArmedEnd {
    QDateTime at;       // UTC
    QList<QTime> times; // the set times it watched for
};

// The end of the last armed run, kept in a small file beside Orvane.ini for the next start.
// Only a clean end writes it: without it (a crash, a kill, a power cut) nothing is known.
class EndRecord {
public:
    explicit EndRecord(const QString& path);

    const QString& path() const { return m_path; }
    // The record, which is then gone, so that no later start reads it again. Nothing when there
    // is none, or one that cannot be read or makes no sense (logged).
    std::optional<ArmedEnd> take() const;
    // Replaces the record, whole or not at all; throws FileError.
    void write(const ArmedEnd& end) const;
    void remove() const;

private:
    QString m_path;
};
