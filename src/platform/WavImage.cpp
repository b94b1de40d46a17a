// SPDX-License-Identifier: MIT
#include "platform/WavImage.h"

#include "platform/AudibleCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatAlaw = 6;
constexpr std::uint16_t FormatMulaw = 7;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
// The tail of KSDATAFORMAT_SUBTYPE_PCM and its kin, whose first two bytes are the format tag.
constexpr unsigned char SubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

std::uint32_t little(const unsigned char* at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | at[i];
    return value;
}

float alaw(unsigned char code) {
    code ^= 0x55;
    int value = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    value += segment == 0 ? 8 : 0x108;
    if (segment > 1)
        value <<= segment - 1;
    return static_cast<float>(code & 0x80 ? value : -value) / 32768.0f;
}

float mulaw(unsigned char code) {
    code = static_cast<unsigned char>(~code);
    const int value = ((((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4)) - 0x84;
    return static_cast<float>(code & 0x80 ? -value : value) / 32768.0f;
}

enum class Encoding { Unknown, Unsigned, Signed, Float, Alaw, Mulaw };

// How one sample is stored: its encoding and how many bytes it takes.
struct SampleForm {
    Encoding encoding = Encoding::Unknown;
    std::size_t bytes = 0;
};

SampleForm sampleForm(std::uint16_t tag, std::uint16_t bits) {
    const std::size_t bytes = (bits + 7u) / 8u;
    switch (tag) {
    case FormatPcm:
        if (bytes == 1)
            return {Encoding::Unsigned, 1};
        if (bytes >= 2 && bytes <= 4)
            return {Encoding::Signed, bytes};
        break;
    case FormatFloat:
        if (bits == 32 || bits == 64)
            return {Encoding::Float, bytes};
        break;
    case FormatAlaw:
        if (bits == 8)
            return {Encoding::Alaw, 1};
        break;
    case FormatMulaw:
        if (bits == 8)
            return {Encoding::Mulaw, 1};
        break;
    default:
        break;
    }
    return {};
}

float decode(const unsigned char* at, const SampleForm& form) {
    switch (form.encoding) {
    case Encoding::Unsigned:
        return static_cast<float>(at[0] - 128) / 128.0f;
    case Encoding::Signed: {
        // Shifted to the top of 32 bits, so that every size has the same full scale.
        const std::uint32_t top = little(at, form.bytes) << (8 * (4 - form.bytes));
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(top)) /
                                  2147483648.0);
    }
    case Encoding::Float:
        if (form.bytes == 4) {
            const std::uint32_t word = little(at, 4);
            float value;
            std::memcpy(&value, &word, 4);
            return value;
        } else {
            const std::uint64_t word = little(at, 4) | std::uint64_t{little(at + 4, 4)} << 32;
            double value;
            std::memcpy(&value, &word, 8);
            return static_cast<float>(value);
        }
    case Encoding::Alaw:
        return alaw(at[0]);
    case Encoding::Mulaw:
        return mulaw(at[0]);
    case Encoding::Unknown:
        break;
    }
    return 0.0f;
}

} // namespace

WavImage::WavImage(const char* bytes, std::size_t size, bool whole)
    : m_bytes(bytes), m_size(size), m_whole(whole) {
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        m_problem = "it is not a WAV file";
        return;
    }
    // Each step moves past at least a chunk's header: the walk ends, whatever the sizes say.
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t declared =
            little(reinterpret_cast<const unsigned char*>(bytes) + at + 4, 4);
        const std::size_t body = at + 8;
        const std::size_t held = std::min<std::size_t>(declared, size - body);
        if (std::memcmp(bytes + at, "fmt ", 4) == 0 && !m_hasFormat) {
            m_hasFormat = true;
            m_formatAt = body;
            m_formatSize = held;
        }
        if (std::memcmp(bytes + at, "data", 4) == 0) {
            m_hasData = true;
            m_dataAt = body;
            m_dataHeld = held;
            m_dataDeclared = declared;
            break;
        }
        // Chunks are padded to an even size.
        at = body + held + (held & 1);
    }
    if (!whole)
        return;
    if (m_formatSize < 16)
        m_problem = "it has no sound format";
    else if (m_dataHeld == 0)
        m_problem = "it holds no audio data";
}

std::string WavImage::playsNothing() const {
    if (!m_problem.empty() || !m_hasData || m_formatSize < 16)
        return {};
    const auto* format = reinterpret_cast<const unsigned char*>(m_bytes + m_formatAt);
    std::uint16_t tag = static_cast<std::uint16_t>(little(format, 2));
    const std::uint32_t channels = little(format + 2, 2);
    const std::uint32_t rate = little(format + 4, 4);
    const std::uint32_t bytesPerSecond = little(format + 8, 4);
    const std::size_t blockAlign = little(format + 12, 2);
    const auto bits = static_cast<std::uint16_t>(little(format + 14, 2));
    if (channels == 0)
        return "it has no audio channels";
    if (rate == 0)
        return "its sample rate is 0 Hz";
    if (tag == FormatExtensible) {
        const bool known =
            m_formatSize >= 40 && std::memcmp(format + 26, SubtypeTail, sizeof SubtypeTail) == 0;
        tag = known ? static_cast<std::uint16_t>(little(format + 24, 2)) : 0;
    }
    // The sound lasts to the end of the data chunk: of a whole image, what it holds, as winmm
    // plays no more; of a file's start, as much as the chunk says.
    const std::uint64_t end = m_whole ? m_dataHeld : m_dataDeclared;
    AudibleCheck check(rate, channels);
    const SampleForm form = sampleForm(tag, bits);
    if (form.encoding == Encoding::Unknown || blockAlign < channels * form.bytes) {
        // Compressed, or not laid out as it says: only its length can be told, and what cannot
        // be told is no reason to ring the tone instead of it.
        if (bytesPerSecond == 0)
            return {};
        check.lasts(static_cast<std::uint64_t>(static_cast<double>(end) * rate / bytesPerSecond));
        check.takeAsAudible();
        return check.verdict();
    }

    const std::size_t frames = m_dataHeld / blockAlign;
    // A block holds at least one frame, however many channels it has.
    const std::size_t blockFrames = std::max<std::size_t>(1, 16384 / channels);
    std::vector<float> block(blockFrames * channels);
    const auto* data = reinterpret_cast<const unsigned char*>(m_bytes + m_dataAt);
    for (std::size_t frame = 0; frame < frames;) {
        const std::uint64_t wanted = check.wanted();
        if (wanted == 0)
            break;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>({blockFrames, frames - frame, wanted}));
        float* out = block.data();
        for (std::size_t f = frame; f < frame + count; ++f) {
            const unsigned char* sample = data + f * blockAlign;
            for (std::uint32_t c = 0; c < channels; ++c, sample += form.bytes)
                *out++ = decode(sample, form);
        }
        check.feed(block.data(), count);
        frame += count;
    }
    // What would decide lies past the file's start that was read.
    if (!m_whole && check.wanted() > 0 && frames < end / blockAlign)
        return {};
    check.lasts(end / blockAlign);
    return check.verdict();
}
