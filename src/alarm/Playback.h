// SPDX-License-Identifier: MIT
#pragma once

#include "alarm/VolumeRecord.h"
#include "platform/Sound.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "log/Logging.h"

// What the output the alarm last raised would not let it change: the person hears the alarm at
// their own level, or, muted, not at all.
enum class VolumeRefusal { None, Level, Mute };

// What plays and at which volume. Whatever starts a sound raises its output to the alarm's
// level and unmutes it, and so does a sound that moves to another output because its own went;
// stop() puts back on each output it raised, and only there, the volume and mute the person had
// before. What could not be read is not put back: a guess would be worse than leaving it.
// While outputs are raised, what they held is kept in the record too, so that a start after a
// crash puts it back once the sound system answers. An output that refuses both its level and its
// mute keeps what it held, so nothing of it is kept or put back.
class Playback : public QObject {
    Q_OBJECT

public:
    // `recordPath`: where what the outputs held is kept while a sound plays.
    Playback(Sound& sound, const QString& recordPath, QObject* parent = nullptr);
    ~Playback() override;

    bool isPlaying() const { return m_playing; }
    // What the sound system last said; soundStateChanged tells each change.
    SoundState state() const { return m_state; }
    // Kept from one sound to the next, until an output takes the alarm's level and mute again.
    VolumeRefusal refusal() const { return m_refusal; }

    // The output's volume now, nothing when it cannot be read.
    std::optional<Volume> outputVolume();
    // Asks whether the sound system can be reached and has an output.
    void probe();
    // The same without waiting for a sound system that is still getting ready; probed() tells
    // the answer.
    void probeWhenReady();
    // Lets the sound system get ready for its first use.
    void prepare() { m_sound.prepare(); }
    // The sound system's own words on what is wrong, for NoModule: what cannot be loaded.
    QString problem() const;
    // Opens the named file ahead of its ring; an empty name lets go of it.
    void openAhead(const QString& fileName) { m_sound.openAhead(fileName.toStdString()); }
    // The named file in a loop: the alarm, or a test of a file too big to hold in memory.
    void playFile(const QString& fileName, const Volume& level);
    // The test sound: a WAV image in a loop.
    void playImage(const QByteArray& image, const Volume& level);
    void stop();

signals:
    // On the owner's thread, whichever thread the sound system spoke on.
    void soundStateChanged(SoundState state);
    // The answer to probeWhenReady().
    void probed(SoundState state);
    void refusalChanged(VolumeRefusal refusal);

private:
    void start(const Volume& level);
    // Raises `output` to the alarm's level, keeping what it held first if it is new to us.
    void raise(const std::string& output);
    // The output the sound is on, now that the sound system spoke: raised if it is another.
    void follow(bool back);
    const SavedOutput* savedFor(const std::string& output) const;
    void saveVolume(const std::string& output);
    // Lets go of what `output` held, as nothing of it was changed.
    void forget(const std::string& output);
    void keepRecord();
    // True when the output took the alarm's level or its unmute.
    bool WaveVolume(const std::string& output);
    // Back to the volume and mute saved on each output raised.
    void VolToDef();
    void onState(SoundState state);

    Sound& m_sound;
    VolumeRecord m_record;
    std::vector<SavedOutput> m_saved; // in the order they were raised
    std::string m_output;             // the output last raised; empty when none
    Volume m_level;
    SoundState m_state = SoundState::Ready;
    VolumeRefusal m_refusal = VolumeRefusal::None;
    bool m_playing = false;
    // Kept as the sound system says it, on whichever thread, so that the answer to a probe()
    // comes with it.
    mutable std::mutex m_problemMutex;
    QString m_problem;
};
