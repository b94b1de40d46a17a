#pragma once

#include "platform/Sound.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcSound)

// What plays and at which volume. Whatever starts a sound raises the output to the alarm's
// level; stop() puts back the volume the person had before the first of them.
class Playback : public QObject {
    Q_OBJECT

public:
    explicit Playback(Sound& sound, QObject* parent = nullptr);
    ~Playback() override;

    bool isPlaying() const { return m_playing; }

    // The output's volume now, nothing when it cannot be read.
    std::optional<Volume> outputVolume();
    // The alarm: the named file in a loop.
    void ringFile(const QString& fileName, const Volume& level);
    // The test sound: a WAV image in a loop.
    void playTest(const QByteArray& image, const Volume& level);
    void stop();

signals:
    // Queued onto the owner's thread, whichever thread the sound system spoke on.
    void soundStateChanged(SoundState state);

private:
    void saveVolume();
    void WaveVolume(const Volume& level);
    // Back to the volume saved when the sound started.
    void VolToDef();

    Sound& m_sound;
    Volume m_saved;
    bool m_playing = false;
};
