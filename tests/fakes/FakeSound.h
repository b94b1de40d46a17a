#pragma once

#include "Sound.h"

#include <QStringList>

// Keeps what a sound card would: what plays and at which volume.
class FakeSound : public Sound {
public:
    std::uint32_t volume = 0x80808080u;
    bool hasVolume = true;
    QString playing;  // "file:<name>", "memory:<size>" or empty
    QByteArray image; // copy of the memory image being played
    QStringList calls;

    void playFileLoop(const std::string& fileName) override {
        playing = QStringLiteral("file:") + QString::fromStdString(fileName);
        calls << playing;
    }
    void playMemoryLoop(const void* data, std::size_t size) override {
        image = QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size));
        playing = QStringLiteral("memory:%1").arg(size);
        calls << playing;
    }
    void stop() override {
        playing.clear();
        calls << QStringLiteral("stop");
    }
    bool getVolume(std::uint32_t& v) override {
        if (hasVolume)
            v = volume;
        return hasVolume;
    }
    void setVolume(std::uint32_t v) override { volume = v; }
};
