// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

#include <QByteArray>
#include <QStringList>
#include <QTest>

#include <map>

// Keeps what a sound card would: what plays and at which volume.
class FakeSound : public Sound {
public:
    struct Output {
        Volume level;
        bool muted = false;
    };
    // The output the alarm plays on is `current`, its volume and mute the fields below; the
    // others are kept apart.
    std::string current = "fake";
    std::map<std::string, Output> others;
    Volume level = Volume::both(128 / 255.0); // the output's volume
    bool hasVolume = true;                    // false: the volume cannot be read
    bool reachable = true;                    // false: nothing can be read or set
    bool isMuted = false;
    bool refusesVolume = false; // the output will not have its volume set
    bool refusesMute = false;   // nor its mute
    SoundState state = SoundState::Ready;
    QString playing;  // "file:<name>", "memory:<size>" or empty
    QByteArray image; // copy of the memory image being played
    QStringList calls;
    Listener listener;

    void playFileLoop(const std::string& fileName) override {
        playing = QStringLiteral("file:") + QString::fromStdString(fileName);
        calls << playing;
    }
    QStringList openedAhead; // each openAhead() name, in order; an empty one lets go
    void openAhead(const std::string& fileName) override {
        openedAhead << QString::fromStdString(fileName);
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
    std::string output() override { return reachable ? current : std::string(); }
    std::optional<Volume> volume(const std::string& name = {}) override {
        ++volumeReads;
        if (!hasVolume || !reachable)
            return std::nullopt;
        if (isCurrent(name))
            return level;
        const auto other = others.find(name);
        return other != others.end() ? std::optional<Volume>(other->second.level) : std::nullopt;
    }
    bool setVolume(const Volume& v, const std::string& name = {}) override {
        if (!reachable || refusesVolume)
            return false;
        if (isCurrent(name))
            level = v;
        else if (others.count(name))
            others[name].level = v;
        else
            return false;
        return true;
    }
    std::optional<bool> muted(const std::string& name = {}) override {
        if (!hasVolume || !reachable)
            return std::nullopt;
        if (isCurrent(name))
            return isMuted;
        const auto other = others.find(name);
        return other != others.end() ? std::optional<bool>(other->second.muted) : std::nullopt;
    }
    bool setMuted(bool m, const std::string& name = {}) override {
        if (!reachable || refusesMute)
            return false;
        if (isCurrent(name))
            isMuted = m;
        else if (others.count(name))
            others[name].muted = m;
        else
            return false;
        return true;
    }
    // The alarm's output becomes `name`, one of the others; the one it leaves stays among them
    // unless `gone`. The listener hears of it, as from a backend.
    void switchTo(const std::string& name, bool gone) {
        if (!gone)
            others[current] = {level, isMuted};
        const Output next = others[name];
        others.erase(name);
        current = name;
        level = next.level;
        isMuted = next.muted;
        if (listener)
            listener({state, "moved"});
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

private:
    bool isCurrent(const std::string& name) const { return name.empty() || name == current; }
};

// Failed comparisons of volumes say which.
inline char* toString(const Volume& v) {
    return QTest::toString(QStringLiteral("{%1, %2}").arg(v.left).arg(v.right));
}
