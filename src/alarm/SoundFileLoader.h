// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// Reads a sound file into memory on a thread of its own, so that a big file keeps no window
// waiting; a load can be cancelled at any time.
class SoundFileLoader : public QObject {
    Q_OBJECT

public:
    explicit SoundFileLoader(QObject* parent = nullptr);
    ~SoundFileLoader() override;

    void load(const QString& path);
    void cancel();
    bool isLoading() const { return m_loading; }

signals:
    void loaded(const QByteArray& image);
    void failed(const QString& path);

private:
    void finish();

    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    bool m_loading = false;
};
