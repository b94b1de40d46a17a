// SPDX-License-Identifier: MIT
#include "alarm/Playback.h"

#include <QMetaObject>

Playback::Playback(Sound& sound, QObject* parent) : QObject(parent), m_sound(sound) {
    qRegisterMetaType<SoundState>("SoundState");
    m_sound.setListener([this](const SoundReport& report) {
        if (report.state == SoundState::Ready)
            qCDebug(lcSound, "%s", report.detail.c_str());
        else if (!report.detail.empty())
            qCWarning(lcSound, "%s", report.detail.c_str());
        if (report.state == SoundState::NoModule) {
            const std::lock_guard<std::mutex> lock(m_problemMutex);
            m_problem = QString::fromStdString(report.detail);
        }
        // Posted to this object, so a report that arrives as it goes is dropped with it.
        const SoundState state = report.state;
        QMetaObject::invokeMethod(
            this, [this, state] { onState(state); }, Qt::QueuedConnection);
    });
}

Playback::~Playback() {
    m_sound.setListener({});
}

std::optional<Volume> Playback::outputVolume() {
    return m_sound.volume();
}

void Playback::probe() {
    // The answer counts at once; the same answer posted by the listener changes nothing.
    onState(m_sound.probe());
}

void Playback::probeWhenReady() {
    // Posted to this object as the listener's reports are; ~Playback's new listener drops an
    // answer still to come.
    m_sound.probeWhenReady([this](SoundState state) {
        QMetaObject::invokeMethod(
            this,
            [this, state] {
                onState(state);
                emit probed(state);
            },
            Qt::QueuedConnection);
    });
}

QString Playback::problem() const {
    const std::lock_guard<std::mutex> lock(m_problemMutex);
    return m_problem;
}

void Playback::onState(SoundState state) {
    // The server came back while the alarm wanted it: what the person had is readable now, and
    // the alarm's own level goes on. Only on the way back: a report while all is well (a
    // volume that an output will not tell, say) must not start a round of asking again.
    const bool back = state == SoundState::Ready && m_state != SoundState::Ready;
    const bool changed = state != m_state;
    m_state = state;
    if (back && m_playing && !m_savedVolume)
        start(m_level);
    if (changed)
        emit soundStateChanged(state);
}

void Playback::saveVolume() {
    m_savedVolume = m_sound.volume();
    m_savedMuted = m_sound.muted();
}

void Playback::WaveVolume(const Volume& level) {
    m_sound.setVolume(level);
    if (m_savedMuted.value_or(false))
        m_sound.setMuted(false);
}

void Playback::VolToDef() {
    if (m_savedVolume)
        m_sound.setVolume(*m_savedVolume);
    if (m_savedMuted.value_or(false))
        m_sound.setMuted(true);
    m_savedVolume.reset();
    m_savedMuted.reset();
}

void Playback::start(const Volume& level) {
    // While a sound plays the output holds our own level, not the person's: keep the saved one.
    if (!m_savedVolume)
        saveVolume();
    m_level = level;
    WaveVolume(level);
}

void Playback::playFile(const QString& fileName, const Volume& level) {
    start(level);
    m_sound.playFileLoop(fileName.toStdString());
    m_playing = true;
}

void Playback::playImage(const QByteArray& image, const Volume& level) {
    start(level);
    m_sound.playMemoryLoop(std::vector<char>(image.cbegin(), image.cend()));
    m_playing = true;
}

void Playback::stop() {
    m_sound.stop();
    VolToDef();
    m_playing = false;
}
