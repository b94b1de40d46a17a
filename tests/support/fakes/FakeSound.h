// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

// Keeps what a sound card would: what plays and at which volume.
class FakeSound : public Sound {
public:
    Volume level = Volume::both(128 / 255.0); // the output's volume
    bool hasVolume = true;                    // false: the volume cannot be read
    bool reachable = true;                    // false: nothing can be read or set
    bool isMuted = false;
    SoundState state = SoundState::Ready;
    QString playing;  // "file:<name>", "memory:<size>" or empty
    QByteArray image; // copy of the memory image being played
    QStringList calls;
    Listener listener;

    void playFileLoop(const std::string& fileName) override {
        playing = QStringLiteral("file:") + QString::fromStdString(fileName);
        calls << playing;
    }
    void playMemoryLoop(std::vector<char> bytes) override {
        image = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        playing = QStringLiteral("memory:%1").arg(bytes.size());
        calls << playing;
    }
    void stop() override {
        playing.clear();
        calls << QStringLiteral("stop");
    }
    int volumeReads = 0;
    std::optional<Volume> volume() override {
        ++volumeReads;
        return hasVolume && reachable ? std::optional<Volume>(level) : std::nullopt;
    }
    void setVolume(const Volume& v) override {
        if (reachable)
            level = v;
    }
    std::optional<bool> muted() override {
        return hasVolume && reachable ? std::optional<bool>(isMuted) : std::nullopt;
    }
    void setMuted(bool m) override {
        if (reachable)
            isMuted = m;
    }
    int probes = 0;
    SoundState probe() override {
        ++probes;
        if (listener)
            listener({state, detail});
        return state;
    }
    int prepared = 0; // prepare() calls: the backend was let to load
    void prepare() override { ++prepared; }
    std::string detail; // what each answer says besides the state
    void setListener(Listener l) override { listener = std::move(l); }
};

// Failed comparisons of volumes say which.
inline char* toString(const Volume& v) {
    return QTest::toString(QStringLiteral("{%1, %2}").arg(v.left).arg(v.right));
}
