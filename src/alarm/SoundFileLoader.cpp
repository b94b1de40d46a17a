// SPDX-License-Identifier: MIT
#include "alarm/SoundFileLoader.h"

#include <QFile>
#include <QMetaObject>

namespace {

constexpr qint64 ChunkBytes = 1 << 20;

} // namespace

SoundFileLoader::SoundFileLoader(QObject* parent) : QObject(parent) {}

SoundFileLoader::~SoundFileLoader() {
    cancel();
    finish();
}

void SoundFileLoader::finish() {
    if (m_thread.joinable())
        m_thread.join();
}

void SoundFileLoader::cancel() {
    if (m_cancelled)
        m_cancelled->store(true);
    m_loading = false;
}

void SoundFileLoader::load(const QString& path) {
    cancel();
    finish();
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
    m_loading = true;
    m_thread = std::thread([this, path, cancelled = m_cancelled] {
        QFile file(path);
        QByteArray image;
        bool ok = file.open(QIODevice::ReadOnly);
        // In chunks, so that a cancel is noticed within one of them.
        while (ok && !cancelled->load() && !file.atEnd()) {
            const QByteArray chunk = file.read(ChunkBytes);
            ok = file.error() == QFileDevice::NoError;
            image += chunk;
        }
        if (cancelled->load())
            return;
        // The result reaches the owner's thread; a load cancelled meanwhile is dropped there.
        QMetaObject::invokeMethod(
            this,
            [this, ok, path, cancelled, image = std::move(image)] {
                if (cancelled->load())
                    return;
                m_loading = false;
                finish();
                if (ok)
                    emit loaded(image);
                else
                    emit failed(path);
            },
            Qt::QueuedConnection);
    });
}
