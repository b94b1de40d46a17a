// SPDX-License-Identifier: MIT
// The Linux backend's decoding of a WAV image in memory: opening, the format checks and the
// probe read all run before a stream exists. The first moments of looping are read too,
// since the playback callback calls fill() and must get finite samples of the size asked.
#include "platform/linux/sound/AudioSource.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The source owns its image; an exact-size copy lets AddressSanitizer see a read past it.
    std::vector<char> image(reinterpret_cast<const char*>(data),
                            reinterpret_cast<const char*>(data) + size);
    const std::unique_ptr<AudioSource> source =
        openSoundImage(std::move(image), [](const std::string&) {});
    if (!source || source->rate() <= 0 || source->channels() <= 0)
        std::abort();
    const std::size_t frames = 4096;
    // Exactly the size asked for, so that AddressSanitizer sees a write past it.
    const std::size_t samples = frames * static_cast<std::size_t>(source->channels());
    std::vector<float> out(samples);
    for (int pass = 0; pass < 4; ++pass) {
        source->fill(out.data(), frames);
        for (std::size_t i = 0; i < samples; ++i) {
            if (!std::isfinite(out[i]))
                std::abort();
        }
    }
    return 0;
}
