// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A RIFF WAVE file image as winmm reads one: its first "fmt " chunk and the first "data" chunk
// after it. No size in the image is trusted: a chunk that claims more than the image holds is
// cut to what it holds.
class WavImage {
public:
    // `whole` false: the image is only the start of a file, and what lies past it is unknown.
    WavImage(const char* bytes, std::size_t size, bool whole = true);

    // Why it is no WAV file that can play, or empty: not a RIFF WAVE, no format, no data.
    // Of the start of a file, only what its first bytes tell.
    const std::string& problem() const { return m_problem; }
    // The format chunk's body (a WAVEFORMATEX), as much of it as the image holds.
    const char* format() const { return m_bytes + m_formatAt; }
    std::size_t formatSize() const { return m_formatSize; }
    // Where the data chunk's header starts, and how much of its body the image holds.
    std::size_t dataHeader() const { return m_dataAt - 8; }
    std::size_t dataHeld() const { return m_dataHeld; }

    // Why the sound plays nothing (platform/AudibleCheck.h), or empty. Its samples are decoded
    // for PCM of 8 to 32 bits, IEEE float of 32 and 64, A-law and µ-law, plain or in
    // WAVE_FORMAT_EXTENSIBLE; any other format is judged by its length alone and taken to be
    // heard. Of the start of a file, what cannot be told from it is taken to be heard.
    std::string playsNothing() const;

private:
    const char* m_bytes;
    std::size_t m_size;
    bool m_whole;
    std::string m_problem;
    bool m_hasFormat = false;
    std::size_t m_formatAt = 0;
    std::size_t m_formatSize = 0;
    bool m_hasData = false;
    std::size_t m_dataAt = 8;
    std::size_t m_dataHeld = 0;
    std::uint32_t m_dataDeclared = 0;
};
