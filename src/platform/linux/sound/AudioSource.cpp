// SPDX-License-Identifier: MIT
#include "platform/linux/sound/AudioSource.h"

#include "platform/AudibleCheck.h"

#include <pulse/sample.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int ToneRate = AlarmToneRate;
constexpr int ToneChannels = 2;
// Below this a file plays as a rumble nobody would wake up to.
constexpr int MinRate = 1000;

// The built-in tone, precomputed once and looped.
class AlarmTone final : public AudioSource {
public:
    AlarmTone(int rate, int channels)
        : AudioSource(rate, channels), m_period(alarmTonePeriod(rate)) {}

    void fill(float* out, std::size_t frames) override {
        const int channels = this->channels();
        for (std::size_t i = 0; i < frames; ++i) {
            const float v = m_period[m_position];
            m_position = (m_position + 1) % m_period.size();
            for (int c = 0; c < channels; ++c)
                *out++ = v;
        }
    }

    bool playsAlarmTone() const override { return true; }

private:
    std::vector<float> m_period;
    std::size_t m_position = 0;
};

// A WAV image read through libsndfile's virtual I/O without copying it.
struct ImageReader {
    const char* data;
    sf_count_t size;
    sf_count_t position;

    static sf_count_t length(void* self) { return static_cast<ImageReader*>(self)->size; }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        auto* r = static_cast<ImageReader*>(self);
        sf_count_t base = whence == SEEK_CUR ? r->position : whence == SEEK_END ? r->size : 0;
        r->position = std::clamp<sf_count_t>(base + offset, 0, r->size);
        return r->position;
    }
    static sf_count_t read(void* buffer, sf_count_t count, void* self) {
        auto* r = static_cast<ImageReader*>(self);
        const sf_count_t n = std::clamp<sf_count_t>(r->size - r->position, 0, count);
        std::memcpy(buffer, r->data + r->position, static_cast<std::size_t>(n));
        r->position += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<ImageReader*>(self)->position; }
};

SF_VIRTUAL_IO imageIo = {&ImageReader::length, &ImageReader::seek, &ImageReader::read,
                         &ImageReader::write, &ImageReader::tell};

// Where the sound comes from, so that it can be opened again when seeking fails.
struct Origin {
    std::string path;        // empty for an image
    std::vector<char> bytes; // the image, when path is empty
    ImageReader image{};     // reads `bytes`
    std::string label;       // how complaints name it
    Complaint complain;

    SNDFILE* open(SF_INFO& info) {
        info = SF_INFO{};
        if (!path.empty())
            return sf_open(path.c_str(), SFM_READ, &info);
        image.position = 0;
        return sf_open_virtual(&imageIo, SFM_READ, &info, &image);
    }
};

void reportFallback(const Complaint& complain, const std::string& label,
                    const std::string& reason) {
    if (complain)
        complain("cannot play " + label + ": " + reason +
                 "; playing the built-in alarm tone instead");
}

std::string formatProblem(const SF_INFO& info) {
    if (info.channels < 1)
        return "it has no audio channels";
    if (info.channels > static_cast<int>(PA_CHANNELS_MAX))
        return "it has " + std::to_string(info.channels) + " channels, more than " +
               std::to_string(PA_CHANNELS_MAX);
    if (info.samplerate < MinRate || info.samplerate > static_cast<int>(PA_RATE_MAX))
        return "its sample rate of " + std::to_string(info.samplerate) + " Hz is out of range";
    return {};
}

// How much of a sound is decoded when it is opened: the stream's first request is served from
// it, and a sound no longer than this loops from memory.
constexpr double HeadSeconds = 0.25;

class DecodedSound final : public AudioSource {
public:
    DecodedSound(std::unique_ptr<Origin> origin, SNDFILE* file, const SF_INFO& info)
        : AudioSource(info.samplerate, info.channels), m_origin(std::move(origin)), m_file(file) {}
    ~DecodedSound() override { close(); }

    // Decodes the start of the sound, and on as far as it takes to hear something; says why
    // the sound cannot serve as an alarm, or nothing. The file is left just past the head.
    std::string check() {
        const std::size_t channels = static_cast<std::size_t>(this->channels());
        const auto headRoom = static_cast<std::size_t>(std::ceil(HeadSeconds * rate()));
        m_head.resize(headRoom * channels);
        std::size_t headFrames = 0;
        while (headFrames < headRoom) {
            const std::size_t got =
                read(m_head.data() + headFrames * channels, headRoom - headFrames);
            if (got == 0)
                break;
            headFrames += got;
        }
        m_head.resize(headFrames * channels);
        m_whole = headFrames < headRoom;
        AudibleCheck audible(static_cast<std::uint32_t>(rate()),
                             static_cast<std::uint32_t>(channels));
        audible.feed(m_head.data(), headFrames);
        if (!m_whole && audible.wanted() > 0) {
            constexpr std::size_t BlockFrames = 4096;
            std::vector<float> block(BlockFrames * channels);
            while (const std::uint64_t wanted = audible.wanted()) {
                const std::size_t got =
                    read(block.data(),
                         static_cast<std::size_t>(std::min<std::uint64_t>(BlockFrames, wanted)));
                if (got == 0)
                    break;
                audible.feed(block.data(), got);
            }
            if (!skipTo(static_cast<sf_count_t>(headFrames)))
                return "it cannot be read again from the start";
        }
        std::string problem = audible.verdict();
        if (problem.empty() && m_whole)
            close();
        return problem;
    }

    void fill(float* out, std::size_t frames) override {
        const std::size_t channels = static_cast<std::size_t>(this->channels());
        std::size_t done = 0;
        while (done < frames && !m_tone) {
            // The head first, and for a sound that fits in it, the head only, time after time.
            if (m_headAt < m_head.size()) {
                const std::size_t n =
                    std::min(frames - done, (m_head.size() - m_headAt) / channels);
                std::copy_n(m_head.data() + m_headAt, n * channels, out + done * channels);
                m_headAt += n * channels;
                m_passFrames += static_cast<sf_count_t>(n);
                done += n;
                if (m_headAt == m_head.size() && m_whole)
                    m_headAt = 0;
                continue;
            }
            const std::size_t got = read(out + done * channels, frames - done);
            if (got > 0) {
                done += got;
                m_passFrames += static_cast<sf_count_t>(got);
                continue;
            }
            // The end, or the first unreadable byte, is where the loop wraps. A pass
            // that gave nothing at all means the sound is gone: ring the tone instead.
            if (m_passFrames == 0 || !rewind()) {
                reportFallback(m_origin->complain, m_origin->label, "it stopped decoding");
                close();
                m_tone = makeAlarmTone(rate(), this->channels());
            }
        }
        if (m_tone)
            m_tone->fill(out + done * channels, frames - done);
    }

    bool playsAlarmTone() const override { return m_tone != nullptr; }

private:
    // Up to `frames` frames from the file, as many as it gives.
    std::size_t read(float* out, std::size_t frames) {
        if (!m_file)
            return 0;
        const sf_count_t got = sf_readf_float(m_file, out, static_cast<sf_count_t>(frames));
        if (got <= 0)
            return 0;
        scrub(out, static_cast<std::size_t>(got) * static_cast<std::size_t>(channels()));
        return static_cast<std::size_t>(got);
    }

    // Float files may hold anything; keep NaN and infinity away from the mixer.
    static void scrub(float* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!std::isfinite(samples[i]))
                samples[i] = 0.0f;
        }
    }

    // The next pass reads the whole sound from the file; the head served the first one.
    bool rewind() {
        m_passFrames = 0;
        return skipTo(0);
    }

    bool skipTo(sf_count_t frame) {
        if (m_file && sf_seek(m_file, frame, SEEK_SET) == frame)
            return true;
        // Some codecs cannot seek: open it again and read up to there instead.
        close();
        SF_INFO info;
        m_file = m_origin->open(info);
        if (!m_file || info.channels != channels() || info.samplerate != rate())
            return false;
        std::vector<float> skipped(4096 * static_cast<std::size_t>(channels()));
        for (sf_count_t left = frame; left > 0;) {
            const sf_count_t got =
                sf_readf_float(m_file, skipped.data(), std::min<sf_count_t>(left, 4096));
            if (got <= 0)
                return false;
            left -= got;
        }
        return true;
    }

    void close() {
        if (m_file)
            sf_close(m_file);
        m_file = nullptr;
    }

    std::unique_ptr<Origin> m_origin;
    SNDFILE* m_file;
    std::vector<float> m_head; // the sound's first frames, decoded on opening
    std::size_t m_headAt = 0;  // the next sample of the head to play; m_head.size() once past it
    bool m_whole = false;      // the head is the whole sound
    sf_count_t m_passFrames = 0;
    std::unique_ptr<AudioSource> m_tone;
};

std::unique_ptr<AudioSource> openOrigin(std::unique_ptr<Origin> origin) {
    SF_INFO info;
    SNDFILE* file = origin->open(info);
    if (!file) {
        reportFallback(origin->complain, origin->label, sf_strerror(nullptr));
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    const std::string label = origin->label;
    const Complaint complain = origin->complain;
    std::string problem = formatProblem(info);
    if (!problem.empty()) {
        sf_close(file);
        reportFallback(complain, label, problem);
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    auto sound = std::make_unique<DecodedSound>(std::move(origin), file, info);
    problem = sound->check();
    if (!problem.empty()) {
        reportFallback(complain, label, problem);
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    return sound;
}

} // namespace

std::unique_ptr<AudioSource> makeAlarmTone(int rate, int channels) {
    return std::make_unique<AlarmTone>(rate, channels);
}

std::unique_ptr<AudioSource> openSoundFile(const std::string& fileName, Complaint complain) {
    const std::string label = "\"" + fileName + "\"";
    // Checked first because libsndfile would block on a FIFO and its messages
    // for these cases are vague.
    struct stat st {};
    if (fileName.empty()) {
        reportFallback(complain, label, "no file name");
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    if (stat(fileName.c_str(), &st) != 0) {
        reportFallback(complain, label, std::strerror(errno));
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    if (!S_ISREG(st.st_mode)) {
        reportFallback(complain, label, "not a regular file");
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    if (st.st_size == 0) {
        reportFallback(complain, label, "the file is empty");
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    auto origin = std::make_unique<Origin>();
    origin->path = fileName;
    origin->label = label;
    origin->complain = std::move(complain);
    return openOrigin(std::move(origin));
}

std::unique_ptr<AudioSource> openSoundImage(std::vector<char> image, Complaint complain) {
    const std::string label = "the sound in memory";
    if (image.empty()) {
        reportFallback(complain, label, "it is empty");
        return makeAlarmTone(ToneRate, ToneChannels);
    }
    auto origin = std::make_unique<Origin>();
    origin->bytes = std::move(image);
    origin->image =
        ImageReader{origin->bytes.data(), static_cast<sf_count_t>(origin->bytes.size()), 0};
    origin->label = label;
    origin->complain = std::move(complain);
    return openOrigin(std::move(origin));
}
