// SPDX-License-Identifier: MIT
#include "alarm/EndRecord.h"

#include "core/AtomicFile.h"
#include "log/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString ArmedUntil = QStringLiteral("armedUntil");
const QString Times = QStringLiteral("times");
const QString TimeFormat = QStringLiteral("hh:mm");

std::optional<ArmedEnd> endOf(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonObject record = QJsonDocument::fromJson(bytes, &error).object();
    ArmedEnd end;
    end.at = QDateTime::fromString(record.value(ArmedUntil).toString(), Qt::ISODateWithMs);
    if (error.error != QJsonParseError::NoError || !end.at.isValid() ||
        !record.value(Times).isArray())
        return std::nullopt;
    for (const QJsonValue& value : record.value(Times).toArray()) {
        const QTime time = QTime::fromString(value.toString(), TimeFormat);
        if (!time.isValid())
            return std::nullopt;
        end.times.append(time);
    }
    return end;
}

} // namespace

EndRecord::EndRecord(const QString& path) : m_path(path) {}

std::optional<ArmedEnd> EndRecord::take() const {
    const QFileInfo info(m_path);
    if (!info.exists())
        return std::nullopt;
    const QString name = info.fileName();
    // A folder of that name is nobody's record, and not ours to remove.
    if (!info.isFile()) {
        qCWarning(lcSettings, "%s is not a file: passed alarms are not named",
                  qUtf8Printable(name));
        return std::nullopt;
    }
    QFile file(m_path);
    QByteArray bytes;
    // A record bigger than this was not written by us.
    const bool read = file.size() < 64 * 1024 && file.open(QIODevice::ReadOnly);
    if (read)
        bytes = file.readAll();
    file.close();
    // Gone before it is used: a start that crashes right after must not leave it to the next,
    // which would name alarms this run watched for.
    if (!QFile::remove(m_path)) {
        qCWarning(lcSettings, "%s cannot be removed: passed alarms are not named",
                  qUtf8Printable(name));
        return std::nullopt;
    }
    const auto end = read ? endOf(bytes) : std::nullopt;
    if (!end)
        qCWarning(lcSettings, "%s dropped: it cannot be read", qUtf8Printable(name));
    return end;
}

void EndRecord::write(const ArmedEnd& end) const {
    QJsonArray times;
    for (const QTime& time : end.times)
        times.append(time.toString(TimeFormat));
    const QJsonObject record{{ArmedUntil, end.at.toUTC().toString(Qt::ISODateWithMs)},
                             {Times, times}};
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFileAtomically(m_path, QJsonDocument(record).toJson());
}

void EndRecord::remove() const {
    QFile::remove(m_path);
}
