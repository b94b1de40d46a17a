// SPDX-License-Identifier: MIT
#include "alarm/VolumeRecord.h"

#include "core/AtomicFile.h"
#include "log/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

const QString Outputs = QStringLiteral("outputs");
const QString Name = QStringLiteral("output");
const QString Left = QStringLiteral("left");
const QString Right = QStringLiteral("right");
const QString Muted = QStringLiteral("muted");

// Only what a person could have set is put back: anything louder would blast the next start.
bool isLevel(const QJsonValue& value) {
    return value.isDouble() && std::isfinite(value.toDouble()) && value.toDouble() >= 0.0 &&
           value.toDouble() <= Volume::LoudestSettable;
}

std::optional<SavedOutput> outputOf(const QJsonValue& value) {
    const QJsonObject entry = value.toObject();
    const QString name = entry.value(Name).toString();
    if (name.isEmpty() || !isLevel(entry.value(Left)) || !isLevel(entry.value(Right)))
        return std::nullopt;
    SavedOutput saved{name.toStdString(),
                      {entry.value(Left).toDouble(), entry.value(Right).toDouble()},
                      std::nullopt};
    if (entry.value(Muted).isBool())
        saved.muted = entry.value(Muted).toBool();
    return saved;
}

} // namespace

VolumeRecord::VolumeRecord(const QString& path) : m_path(path) {}

std::vector<SavedOutput> VolumeRecord::read() const {
    QFile file(m_path);
    if (!file.exists())
        return {};
    std::vector<SavedOutput> outputs;
    // A record bigger than this was not written by us.
    if (file.open(QIODevice::ReadOnly) && file.size() < 64 * 1024) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QJsonArray entries = document.object().value(Outputs).toArray();
        for (const QJsonValue& entry : entries) {
            const auto saved = outputOf(entry);
            if (!saved) {
                qCWarning(
                    lcSound, "%s dropped: no output could have held %s",
                    qUtf8Printable(QFileInfo(m_path).fileName()),
                    QJsonDocument(entry.toObject()).toJson(QJsonDocument::Compact).constData());
                outputs.clear();
                break;
            }
            outputs.push_back(*saved);
        }
    }
    file.close();
    if (outputs.empty())
        remove();
    return outputs;
}

void VolumeRecord::write(const std::vector<SavedOutput>& outputs) const {
    QJsonArray entries;
    for (const SavedOutput& saved : outputs) {
        QJsonObject entry{{Name, QString::fromStdString(saved.output)},
                          {Left, saved.volume.left},
                          {Right, saved.volume.right}};
        if (saved.muted)
            entry.insert(Muted, *saved.muted);
        entries.append(entry);
    }
    // A first run may ring before its settings were ever written.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    writeFileAtomically(m_path, QJsonDocument(QJsonObject{{Outputs, entries}}).toJson());
}

void VolumeRecord::remove() const {
    QFile::remove(m_path);
}
