#include "alarm/Playback.h"

#include <QMetaObject>

Q_LOGGING_CATEGORY(lcSound, "orvane.sound")

Playback::Playback(Sound& sound, QObject* parent) : QObject(parent), m_sound(sound) {
    qRegisterMetaType<SoundState>("SoundState");
    m_sound.setListener([this](const SoundReport& report) {
        if (!report.detail.empty())
            qCWarning(lcSound, "%s", report.detail.c_str());
        // Posted to this object, so a report that arrives as it goes is dropped with it.
        const SoundState state = report.state;
        QMetaObject::invokeMethod(
            this, [this, state] { emit soundStateChanged(state); }, Qt::QueuedConnection);
    });
}

Playback::~Playback() {
    m_sound.setListener({});
}

std::optional<Volume> Playback::outputVolume() {
    return m_sound.volume();
}

void Playback::saveVolume() {
    if (const auto volume = m_sound.volume())
        m_saved = *volume;
}

void Playback::WaveVolume(const Volume& level) {
    m_sound.setVolume(level);
}

void Playback::VolToDef() {
    m_sound.setVolume(m_saved);
}

void Playback::ringFile(const QString& fileName, const Volume& level) {
    // While a sound plays the output holds our own level, not the person's: keep the saved one.
    if (!m_playing)
        saveVolume();
    WaveVolume(level);
    m_sound.playFileLoop(fileName.toStdString());
    m_playing = true;
}

void Playback::playTest(const QByteArray& image, const Volume& level) {
    saveVolume();
    WaveVolume(level);
    m_sound.playMemoryLoop(std::vector<char>(image.cbegin(), image.cend()));
    m_playing = true;
}

void Playback::stop() {
    m_sound.stop();
    VolToDef();
    m_playing = false;
}
