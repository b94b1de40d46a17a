// SPDX-License-Identifier: MIT
#include "alarm/Playback.h"

#include "core/FileErrors.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

Playback::Playback(Sound& sound, const QString& recordPath, QObject* parent)
    : QObject(parent), m_sound(sound), m_record(recordPath), m_saved(m_record.read()) {
    qRegisterMetaType<SoundState>("SoundState");
    qRegisterMetaType<VolumeRefusal>("VolumeRefusal");
    m_sound.setListener([this](const SoundReport& report) {
        if (report.state == SoundState::Ready && !report.failed)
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
    const bool back = state == SoundState::Ready && m_state != SoundState::Ready;
    const bool changed = state != m_state;
    m_state = state;
    if (state == SoundState::Ready) {
        if (m_playing)
            follow(back);
        else if (!m_saved.empty())
            VolToDef(); // left by a run that ended without putting them back
    }
    if (changed)
        emit soundStateChanged(state);
}

void Playback::follow(bool back) {
    // The sound system came back while the alarm wanted it: whatever the output came back with,
    // the alarm's own level goes on again. Else only when the sound moved: a report while all
    // is well (a volume that an output will not tell, say) must not start a round of asking.
    const std::string output = m_sound.output();
    if (output.empty())
        return;
    if (output != m_output || back)
        raise(output);
}

const SavedOutput* Playback::savedFor(const std::string& output) const {
    for (const SavedOutput& saved : m_saved) {
        if (saved.output == output)
            return &saved;
    }
    return nullptr;
}

void Playback::saveVolume(const std::string& output) {
    const auto volume = m_sound.volume(output);
    if (!volume)
        return;
    m_saved.push_back({output, *volume, m_sound.muted(output)});
    // Kept before the output is raised: a crash from here on must not cost the person's level.
    keepRecord();
}

void Playback::forget(const std::string& output) {
    const auto gone = std::remove_if(m_saved.begin(), m_saved.end(),
                                     [&](const SavedOutput& s) { return s.output == output; });
    if (gone == m_saved.end())
        return;
    m_saved.erase(gone, m_saved.end());
    if (m_saved.empty())
        m_record.remove();
    else
        keepRecord();
}

void Playback::keepRecord() {
    try {
        m_record.write(m_saved);
    } catch (const FileError& e) {
        qCWarning(lcSound, "%s", e.what());
    }
}

bool Playback::WaveVolume(const std::string& output) {
    const bool levelSet = m_sound.setVolume(m_level, output);
    // Muted by the person, or as it came back mid-alarm: either way the alarm goes unheard.
    const SavedOutput* saved = savedFor(output);
    const bool muted =
        (saved && saved->muted.value_or(false)) || m_sound.muted(output).value_or(false);
    const bool unmuted = muted && m_sound.setMuted(false, output);
    const VolumeRefusal refusal = muted && !unmuted ? VolumeRefusal::Mute
                                  : !levelSet       ? VolumeRefusal::Level
                                                    : VolumeRefusal::None;
    if (std::exchange(m_refusal, refusal) != refusal)
        emit refusalChanged(refusal);
    return levelSet || unmuted;
}

void Playback::VolToDef() {
    m_output.clear();
    // A sound system out of reach takes nothing now: the levels stay saved, on disk too, and
    // go back once it answers again, in this run or the next.
    if (m_state == SoundState::NoServer || m_state == SoundState::NoModule)
        return;
    // Each to its own level; an output that is gone is left to the sound system.
    for (const SavedOutput& saved : m_saved) {
        m_sound.setVolume(saved.volume, saved.output);
        if (saved.muted.value_or(false))
            m_sound.setMuted(true, saved.output);
    }
    if (!m_saved.empty())
        m_record.remove();
    m_saved.clear();
}

void Playback::raise(const std::string& output) {
    m_output = output;
    if (output.empty())
        return;
    // While a sound plays the output holds our own level, not the person's: keep the saved one.
    const bool isNew = !savedFor(output);
    if (isNew)
        saveVolume(output);
    if (!WaveVolume(output) && isNew)
        forget(output);
}

void Playback::start(const Volume& level) {
    m_level = level;
    raise(m_sound.output());
}

// The sound is set going first: the file opens and the stream starts while the person's level
// is kept and the alarm's set, so the first milliseconds may still come at the person's level.
void Playback::playFile(const QString& fileName, const Volume& level) {
    m_sound.playFileLoop(fileName.toStdString());
    start(level);
    m_playing = true;
}

void Playback::playImage(const QByteArray& image, const Volume& level) {
    m_sound.playMemoryLoop(std::vector<char>(image.cbegin(), image.cend()));
    start(level);
    m_playing = true;
}

void Playback::stop() {
    m_sound.stop();
    VolToDef();
    m_playing = false;
}
