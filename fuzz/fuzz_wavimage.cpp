// SPDX-License-Identifier: MIT
// The WAV image reader winmm's backend judges a picked file with, whole or only its start.
// Beyond reading nothing past the image: what it points at lies inside the image; the sizes
// the backend writes back before winmm reads the image leave the same reading; and the start
// of a file never says "plays nothing" of a file whose whole would play, as that would ring
// the built-in tone over a good sound.
//
// Input: the file's bytes.
#include "platform/WavImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

void put32(std::vector<char>& bytes, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

volatile unsigned sink;

// Reads every byte the reader points at, so that AddressSanitizer sees one outside the image.
void touch(const char* at, std::size_t size) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += static_cast<unsigned char>(at[i]);
    sink = sum;
}

// The start of the file, `size` bytes of it, in a buffer of exactly that size.
std::string startSays(const std::vector<char>& file, std::size_t size) {
    size = std::min(size, file.size());
    const std::vector<char> start(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    const WavImage wav(start.data(), start.size(), false);
    wav.problem();
    return wav.playsNothing();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy lets AddressSanitizer see a read past the image.
    std::vector<char> file(reinterpret_cast<const char*>(data),
                           reinterpret_cast<const char*>(data) + size);
    const WavImage wav(file.data(), file.size());
    const std::string nothing = wav.playsNothing();
    const bool plays = wav.problem().empty() && nothing.empty();
    std::size_t cuts[] = {size, size / 2, 12, 0};

    if (wav.problem().empty()) {
        check(wav.formatSize() >= 16 && wav.dataHeld() > 0);
        // The format lies before the data chunk, and both inside the image.
        check(wav.format() >= file.data() + 20);
        check(std::size_t(wav.format() - file.data()) + wav.formatSize() <= wav.dataHeader());
        check(wav.dataHeader() + 8 + wav.dataHeld() <= size);
        touch(wav.format(), wav.formatSize());
        touch(file.data() + wav.dataHeader(), 8 + wav.dataHeld());

        // Sizes mended as the backend does before winmm reads the image.
        std::vector<char> mended = file;
        put32(mended, wav.dataHeader() + 4, wav.dataHeld());
        put32(mended, 4, wav.dataHeader() + wav.dataHeld());
        const WavImage again(mended.data(), mended.size());
        check(again.problem().empty());
        check(again.formatSize() == wav.formatSize() && again.dataHeader() == wav.dataHeader() &&
              again.dataHeld() == wav.dataHeld());
        check(again.playsNothing() == nothing);

        // A large file is judged by its first bytes; cut inside the data, and where it begins.
        cuts[2] = wav.dataHeader() + 8 + wav.dataHeld() / 2;
        cuts[3] = wav.dataHeader() + 8;
    }
    for (const std::size_t cut : cuts) {
        if (!startSays(file, cut).empty())
            check(!plays);
    }
    return 0;
}
