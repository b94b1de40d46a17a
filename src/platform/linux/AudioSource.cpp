// SPDX-License-Identifier: MIT
#include "platform/linux/AudioSource.h"

#include <pulse/sample.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kToneRate = 44100;
constexpr int kToneChannels = 2;
// Below this a file plays as a rumble nobody would wake up to.
constexpr int kMinRate = 1000;

// One second of high-low beeps then quiet, precomputed once and looped.
class AlarmTone final : public AudioSource {
public:
    AlarmTone(int rate, int channels) : AudioSource(rate, channels), period_(rate) {
        const double beep = 0.13 * rate;
        const double step = 0.15 * rate;
        const double fade = 0.005 * rate;
        for (int n = 0; n < rate; ++n) {
            const int index = static_cast<int>(n / step);
            const double t = n - index * step;
            if (index >= 4 || t >= beep)
                continue;
            const double freq = index % 2 == 0 ? kAlarmToneHigh : kAlarmToneLow;
            const double edge = std::min(t, beep - t);
            const double envelope = edge < fade ? 0.5 - 0.5 * std::cos(M_PI * edge / fade) : 1.0;
            const double w = 2 * M_PI * freq * t / rate;
            // A third harmonic makes it cut through, where the rate can carry it.
            double v = 0.5 * std::sin(w);
            if (3 * freq < rate / 2.0)
                v += 0.15 * std::sin(3 * w);
            period_[n] = static_cast<float>(envelope * v);
        }
    }

    void fill(float* out, std::size_t frames) override {
        const int channels = this->channels();
        for (std::size_t i = 0; i < frames; ++i) {
            const float v = period_[position_];
            position_ = (position_ + 1) % period_.size();
            for (int c = 0; c < channels; ++c)
                *out++ = v;
        }
    }

    bool playsAlarmTone() const override { return true; }

private:
    std::vector<float> period_;
    std::size_t position_ = 0;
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
    if (info.samplerate < kMinRate || info.samplerate > static_cast<int>(PA_RATE_MAX))
        return "its sample rate of " + std::to_string(info.samplerate) + " Hz is out of range";
    return {};
}

// How much of a sound is decoded when it is opened: the stream's first request is served from
// it, and a sound no longer than this loops from memory.
constexpr double kHeadSeconds = 0.25;
// Shorter than this, a sound is a click, not an alarm.
constexpr double kShortestSeconds = 0.05;
// A sound with nothing above -60 dBFS in this stretch from its start is taken for silence.
constexpr double kAudibleWithinSeconds = 10.0;
constexpr float kAudible = 0.001f;

class DecodedSound final : public AudioSource {
public:
    DecodedSound(std::unique_ptr<Origin> origin, SNDFILE* file, const SF_INFO& info)
        : AudioSource(info.samplerate, info.channels), origin_(std::move(origin)), file_(file) {}
    ~DecodedSound() override { close(); }

    // Decodes the start of the sound, and on as far as it takes to hear something; says why
    // the sound cannot serve as an alarm, or nothing. The file is left just past the head.
    std::string check() {
        const std::size_t channels = static_cast<std::size_t>(this->channels());
        const auto seconds = [this](double s) {
            return static_cast<std::size_t>(std::ceil(s * rate()));
        };
        const std::size_t headRoom = seconds(kHeadSeconds);
        head_.resize(headRoom * channels);
        std::size_t headFrames = 0;
        while (headFrames < headRoom) {
            const std::size_t got =
                read(head_.data() + headFrames * channels, headRoom - headFrames);
            if (got == 0)
                break;
            headFrames += got;
        }
        head_.resize(headFrames * channels);
        whole_ = headFrames < headRoom;
        bool audible = isAudible(head_.data(), head_.size());
        std::size_t frames = headFrames;
        if (!whole_ && !audible) {
            constexpr std::size_t kBlock = 4096;
            std::vector<float> block(kBlock * channels);
            const std::size_t within = seconds(kAudibleWithinSeconds);
            while (!audible && frames < within) {
                const std::size_t got = read(block.data(), std::min(kBlock, within - frames));
                if (got == 0)
                    break;
                audible = isAudible(block.data(), got * channels);
                frames += got;
            }
            if (!skipTo(static_cast<sf_count_t>(headFrames)))
                return "it cannot be read again from the start";
        }
        if (frames == 0)
            return "it holds no audio data";
        if (frames < seconds(kShortestSeconds))
            return "it lasts " + std::to_string(frames * 1000 / static_cast<std::size_t>(rate())) +
                   " ms, too short to be heard";
        if (!audible)
            return "it is silent (nothing above -60 dBFS in its first 10 s)";
        if (whole_)
            close();
        return {};
    }

    void fill(float* out, std::size_t frames) override {
        const std::size_t channels = static_cast<std::size_t>(this->channels());
        std::size_t done = 0;
        while (done < frames && !tone_) {
            // The head first, and for a sound that fits in it, the head only, time after time.
            if (headAt_ < head_.size()) {
                const std::size_t n = std::min(frames - done, (head_.size() - headAt_) / channels);
                std::copy_n(head_.data() + headAt_, n * channels, out + done * channels);
                headAt_ += n * channels;
                passFrames_ += static_cast<sf_count_t>(n);
                done += n;
                if (headAt_ == head_.size() && whole_)
                    headAt_ = 0;
                continue;
            }
            const std::size_t got = read(out + done * channels, frames - done);
            if (got > 0) {
                done += got;
                passFrames_ += static_cast<sf_count_t>(got);
                continue;
            }
            // The end, or the first unreadable byte, is where the loop wraps. A pass
            // that gave nothing at all means the sound is gone: ring the tone instead.
            if (passFrames_ == 0 || !rewind()) {
                reportFallback(origin_->complain, origin_->label, "it stopped decoding");
                close();
                tone_ = makeAlarmTone(rate(), this->channels());
            }
        }
        if (tone_)
            tone_->fill(out + done * channels, frames - done);
    }

    bool playsAlarmTone() const override { return tone_ != nullptr; }

private:
    // Up to `frames` frames from the file, as many as it gives.
    std::size_t read(float* out, std::size_t frames) {
        if (!file_)
            return 0;
        const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
        if (got <= 0)
            return 0;
        scrub(out, static_cast<std::size_t>(got) * static_cast<std::size_t>(channels()));
        return static_cast<std::size_t>(got);
    }

    static bool isAudible(const float* samples, std::size_t count) {
        return std::any_of(samples, samples + count,
                           [](float v) { return std::fabs(v) > kAudible; });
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
        passFrames_ = 0;
        return skipTo(0);
    }

    bool skipTo(sf_count_t frame) {
        if (file_ && sf_seek(file_, frame, SEEK_SET) == frame)
            return true;
        // Some codecs cannot seek: open it again and read up to there instead.
        close();
        SF_INFO info;
        file_ = origin_->open(info);
        if (!file_ || info.channels != channels() || info.samplerate != rate())
            return false;
        std::vector<float> skipped(4096 * static_cast<std::size_t>(channels()));
        for (sf_count_t left = frame; left > 0;) {
            const sf_count_t got =
                sf_readf_float(file_, skipped.data(), std::min<sf_count_t>(left, 4096));
            if (got <= 0)
                return false;
            left -= got;
        }
        return true;
    }

    void close() {
        if (file_)
            sf_close(file_);
        file_ = nullptr;
    }

    std::unique_ptr<Origin> origin_;
    SNDFILE* file_;
    std::vector<float> head_; // the sound's first frames, decoded on opening
    std::size_t headAt_ = 0;  // the next sample of the head to play; head_.size() once past it
    bool whole_ = false;      // the head is the whole sound
    sf_count_t passFrames_ = 0;
    std::unique_ptr<AudioSource> tone_;
};

std::unique_ptr<AudioSource> openOrigin(std::unique_ptr<Origin> origin) {
    SF_INFO info;
    SNDFILE* file = origin->open(info);
    if (!file) {
        reportFallback(origin->complain, origin->label, sf_strerror(nullptr));
        return makeAlarmTone(kToneRate, kToneChannels);
    }
    const std::string label = origin->label;
    const Complaint complain = origin->complain;
    std::string problem = formatProblem(info);
    if (!problem.empty()) {
        sf_close(file);
        reportFallback(complain, label, problem);
        return makeAlarmTone(kToneRate, kToneChannels);
    }
    auto sound = std::make_unique<DecodedSound>(std::move(origin), file, info);
    problem = sound->check();
    if (!problem.empty()) {
        reportFallback(complain, label, problem);
        return makeAlarmTone(kToneRate, kToneChannels);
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
        return makeAlarmTone(kToneRate, kToneChannels);
    }
    if (stat(fileName.c_str(), &st) != 0) {
        reportFallback(complain, label, std::strerror(errno));
        return makeAlarmTone(kToneRate, kToneChannels);
    }
    if (!S_ISREG(st.st_mode)) {
        reportFallback(complain, label, "not a regular file");
        return makeAlarmTone(kToneRate, kToneChannels);
    }
    if (st.st_size == 0) {
        reportFallback(complain, label, "the file is empty");
        return makeAlarmTone(kToneRate, kToneChannels);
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
        return makeAlarmTone(kToneRate, kToneChannels);
    }
    auto origin = std::make_unique<Origin>();
    origin->bytes = std::move(image);
    origin->image =
        ImageReader{origin->bytes.data(), static_cast<sf_count_t>(origin->bytes.size()), 0};
    origin->label = label;
    origin->complain = std::move(complain);
    return openOrigin(std::move(origin));
}
